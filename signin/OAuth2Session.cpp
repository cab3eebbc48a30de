/*
 * Runs the single sign-on flow. Run checks the client key, the listener and the state, and only
 * then does AuthorizationCodeFlow start the listener waiting for that state before OpenBrowserAuth
 * shows the provider's page. The listener's task blocks Run until a redirect or Abandon decides
 * the outcome. On success, the received code is exchanged for a token when there is a client
 * secret, and the code and state are copied into the session's own settings. The redirect address
 * is a process-wide value behind its own mutex, so tests can move it while other threads read it.
 */
#include "signin/OAuth2Session.h"

#include <openssl/rand.h>

#include <mutex>
#include <stdexcept>

#include "core/TextConversion.h"
#include "core/WriteLog.h"
#include "platform/ui/Dialog.h"
#include "signin/TokenExchange.h"

namespace {

// Guards g_redirectUri, which SetSsoRedirectUriForTesting may change while another thread reads it
// through SsoRedirectUri.
std::mutex g_redirectMutex;
std::u16string g_redirectUri = u"http://localhost:8888";

}  // namespace

std::u16string SsoRedirectUri()
{
    std::lock_guard lock(g_redirectMutex);
    return g_redirectUri;
}

void SetSsoRedirectUriForTesting(std::u16string uri)
{
    std::lock_guard lock(g_redirectMutex);
    g_redirectUri = std::move(uri);
}

// Packs the random bytes into 6-bit groups: each byte adds 8 bits, and every full 6 bits give one
// alphabet character. For 32 bytes that is 256 bits, so 42 full groups and 4 bits left over; those
// leftover bits make a 43rd character, and no '=' padding is added.
std::u16string NewSsoState()
{
    unsigned char bytes[32];
    // Throws rather than return a state that is not random, since any state the listener accepts
    // must be one no other page can guess.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes for the single sign-on state");
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::u16string state;
    unsigned bits = 0;
    int count = 0;
    for (const unsigned char byte : bytes) {
        // Only the lowest count + 8 bits of bits are ever read, so the older bits shifting out of
        // the unsigned width does not change the output.
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            // Takes the oldest unread 6 bits: for a first byte 0xFF, count drops from 8 to 2 and
            // (0xFF >> 2) & 63 is 63, the last alphabet character.
            state += static_cast<char16_t>(kAlphabet[(bits >> count) & 63]);
        }
    }
    // The leftover bits are moved to the top of a 6-bit group with zero bits below: with 4 left,
    // bits << 2 gives two zero low bits.
    if (count > 0)
        state += static_cast<char16_t>(kAlphabet[(bits << (6 - count)) & 63]);
    return state;
}

std::u16string AuthorizationEndpointWithHint(const std::u16string& authUrl, const std::u16string& user)
{
    // The endpoint's own query is kept, and the hint is appended after it.
    web::uri_builder builder{web::uri(WideToUtf8(authUrl))};
    builder.append_query("login_hint", WideToUtf8(user));  // encoded: a user name is data
    return Utf8ToWide(builder.to_string());
}

oauth2_session::oauth2_session(std::u16string name, const std::u16string& clientKey, const std::u16string& clientSecret,
                               const std::u16string& authorizationEndpoint, const std::u16string& tokenEndpoint,
                               std::u16string redirectUri, ConfigData settings,
                               const web::http::experimental::listener::http_listener_config& listenerConfig,
                               SsoBrowser browser, pplx::cancellation_token cancellation)
    : m_oauthConfig(WideToUtf8(clientKey), WideToUtf8(clientSecret), WideToUtf8(authorizationEndpoint),
                    WideToUtf8(tokenEndpoint), WideToUtf8(redirectUri)),
      m_settings(std::move(settings)), m_redirectUri(std::move(redirectUri)), m_name(std::move(name)),
      m_browser(std::move(browser)), m_cancellation(std::move(cancellation))
{
    // Opened in the constructor, so Run can tell from IsOpen whether the port could be taken;
    // m_browser.end is handed over so a deciding redirect closes the browser.
    m_listener =
        std::make_unique<OAuth2CodeListener>(web::uri(WideToUtf8(m_redirectUri)), listenerConfig, m_browser.end);
}

oauth2_session::~oauth2_session() = default;

void oauth2_session::CloseListener()
{
    if (m_listener)
        m_listener->Close();
}

std::u16string oauth2_session::AuthorizationAddress() const
{
    // build_authorization_uri is called on a copy so this method can stay const; false keeps the
    // state that Run set instead of generating another.
    web::http::oauth2::experimental::oauth2_config config = m_oauthConfig;
    web::uri_builder builder{web::uri(config.build_authorization_uri(false))};
    builder.append_query("codeChallenge", WideToUtf8(m_settings.restAPI.ssoCodeChallenge));
    builder.append_query("CodeChallengeMethod", WideToUtf8(m_settings.restAPI.ssoCodeChallengeMethod));
    return Utf8ToWide(builder.to_string());
}

// The order matters: the key, the listener and the state are all checked before any browser is
// shown. Scope and state are set on the configuration before AuthorizationAddress reads them. A
// still valid access token skips the browser and goes straight to RunInternal.
bool oauth2_session::Run()
{
    const std::string name = WideToUtf8(m_name);
    if (m_oauthConfig.client_key().empty()) {
        WriteLog("Skipped: %s session sample because app key or secret is empty. Please see instructions.\n",
                 name.c_str());
        return false;
    }
    if (!m_listener || !m_listener->IsOpen()) {
        // Without the listener the redirect would reach nobody: no browser is shown.
        WriteLog("Redirect listener not open for: %s.\n", name.c_str());
        // Only this failure sets the flag, so a caller can tell a port that could not be opened
        // from a refused sign-on.
        m_listenerFailed = true;
        return false;
    }
    if (m_settings.restAPI.ssoState.empty()) {
        // Without a state any page could hand the listener a code of its own choosing.
        WriteLog("Single sign-on without a state for: %s.\n", name.c_str());
        return false;
    }
    m_oauthConfig.set_scope(WideToUtf8(m_settings.restAPI.ssoScope));
    m_oauthConfig.set_state(WideToUtf8(m_settings.restAPI.ssoState));
    if (!m_oauthConfig.token().is_valid_access_token()) {
        // get() blocks this thread until a matching redirect decides or Abandon ends the wait with
        // false.
        if (!AuthorizationCodeFlow().get()) {
            WriteLog("Authorization failed for: %s.\n", name.c_str());
            return false;
        }
        // Read only after the task ended with true, which the listener sets after storing the
        // redirect under its lock.
        const OAuth2CodeListener::Redirect redirect = m_listener->Received();
        // Without a client secret no exchange is made; only the code and state are kept in the
        // settings.
        if (!m_oauthConfig.client_secret().empty()) {
            const auto token = ExchangeAuthorizationCode(m_oauthConfig, WideToUtf8(redirect.code), m_cancellation);
            if (!token) {
                WriteLog("Authorization failed for: %s.\n", name.c_str());
                return false;
            }
            m_oauthConfig.set_token(*token);
        }
        // The listener accepted this redirect only because its state equals the sent one, so the
        // stored state matches what was sent.
        m_settings.restAPI.ssoCode = redirect.code;
        m_settings.restAPI.ssoState = redirect.state;
        m_httpConfig.set_oauth2(m_oauthConfig);
    }
    return RunInternal();
}

pplx::task<bool> oauth2_session::AuthorizationCodeFlow()
{
    const std::u16string address = AuthorizationAddress();
    // Starts the listener waiting before the browser opens, because redirects that come before
    // ListenForCode are refused.
    pplx::task<bool> code = m_listener->ListenForCode(m_oauthConfig.state());
    OpenBrowserAuth(address);
    return code;
}

void oauth2_session::OpenBrowserAuth(const std::u16string& address)
{
    // Without an open function the browser counts as closed by the user, so Abandon ends the wait
    // with false at once.
    const int code = m_browser.open ? m_browser.open(address) : kestrum::ui::IDCANCEL;
    // Closed by the user: the wait ends with false, unless a redirect has decided already.
    if (code != kestrum::ui::IDOK)
        m_listener->Abandon();
}
