#pragma once
// The parameters of the identity provider's redirect, read from the query the browser sent.
// The provider writes them as a form (application/x-www-form-urlencoded): "+" is a blank and
// "%XX" one byte, so "+", "=", "&", ";" and "%" of a value arrive escaped.
#include <optional>
#include <string>
#include <string_view>

struct RedirectParameters {
    // Decoded, UTF-8. Absent names leave them empty.
    std::string code;
    std::string state;
    std::string error;  // the provider's refusal ("access_denied", ...)
};

// Nothing when the query cannot be read as the provider's answer: a broken escape, a "code",
// "state" or "error" whose bytes are not UTF-8, or one of them given twice.
std::optional<RedirectParameters> ParseRedirectQuery(std::string_view query);

// One name or value of a form: "+" becomes a blank, "%XX" its byte; nothing for a broken escape.
std::optional<std::string> FormDecode(std::string_view text);
