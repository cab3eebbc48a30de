#pragma once
// The exchange of the single sign-on's authorization code for a token at the identity
// provider's token endpoint (OAuth 2.0 authorization-code grant, the client authenticated with
// its id and secret). It is made by a client of the program's own kind, not by the OAuth
// configuration's: the reply is read through the reply bound, no redirect is followed (it would
// carry the client's secret elsewhere), the time-out bounds the whole exchange from its start,
// and the caller's cancellation ends it at once.
#include <chrono>
#include <optional>
#include <string>

#include <cpprest/oauth2.h>
#include <pplx/pplxtasks.h>

inline constexpr std::chrono::seconds kTokenExchangeTimeout{30};

// The token for `code` (UTF-8, as the provider issued it), from the configuration's token
// endpoint, client key and secret, redirect address and scope (sent when not empty). Nothing when the exchange failed, was
// refused or was cancelled; the cause is logged ("oauth2_exception: %s" for a refusal or a reply
// without a token, "http_exception: %s" for the transfer).
std::optional<web::http::oauth2::experimental::oauth2_token>
ExchangeAuthorizationCode(const web::http::oauth2::experimental::oauth2_config& config, const std::string& code,
                          const pplx::cancellation_token& cancellation,
                          std::chrono::milliseconds timeout = kTokenExchangeTimeout);
