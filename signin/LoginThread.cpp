/*
 * Runs one sign-in attempt per worker through the SignIn class. Start copies the dialog's
 * settings, reloads them from file and reads the user, password and user type. PreLogin or
 * TwoFactorMethod then asks the service how to sign in, and Dispatch picks a password login, an
 * app approval or a single sign-on browser session followed by an approval or a LoginSso call.
 * Every successful path ends in Commit, which stores the tokens, saves the file and ends the
 * dialog with IDOK. RunWorker wraps each worker so OK is disabled during the attempt and enabled
 * on every exit.
 */
#include "signin/LoginThread.h"

#include <exception>
#include <optional>

#include <cpprest/http_listener.h>

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/LangTextFormat.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "core/Timestamp.h"
#include "core/WriteLog.h"
#include "platform/ui/Dialog.h"
#include "service/ChannelAuthorization.h"
#include "service/ClientDescription.h"
#include "service/ServiceCall.h"
#include "service/ServiceErrorCodes.h"
#include "signin/OAuth2Session.h"
#include "signin/SignInMessages.h"
#include "signin/WenmoApproval.h"

namespace {

// Both bounds are inclusive: a 7- or 33-character password is refused, while 8 and 32 are
// accepted.
constexpr std::size_t kMinPassword = 8;
constexpr std::size_t kMaxPassword = 32;

// Selects the request context ApprovalSignIn builds: user and token with or without the password,
// or the single sign-on code and state with no user.
enum class ApprovalEntry {
    PasswordLess,
    Password,
    SingleSignOn
};

// One sign-in attempt: the view, the worker's settings copy and the inputs read at the start.
class SignIn {
public:
    SignIn(LoginView& view, const pplx::cancellation_token& cancellation) : m_view(view)
    {
        // Every CallService of the attempt gets these options, so cancelling the dialog reaches
        // whichever request is pending.
        m_callOptions.cancellation = cancellation;
    }

    // Steps 1 to 4 shared by both workers: reload the settings, read the inputs.
    void Start()
    {
        m_settings = m_view.Settings();
        // Pushing the copy back to the view keeps the dialog and the worker on the same values.
        m_settings.LoadFromFile();  // on failure the copy keeps its values
        m_view.SetSettings(m_settings);
        m_user = m_view.User();
        m_password = m_view.Password();
        // A negative selection (none) is clamped to index 0, so UserTypeName always gets an index
        // of 0 or more.
        m_userType = UserTypeName(static_cast<unsigned>(std::max(0, m_view.UserTypeIndex())));
    }

    void PreLogin();
    void TwoFactorMethod();

private:
    int Lang() const { return m_settings.langId; }

    // What every request of the sign-in carries: channel value, language, relying party.
    RestClientContext BaseContext() const
    {
        RestClientContext context = MakeRestClientContext(m_settings);
        context.channelAuthorization = BuildChannelAuthorization(m_settings);
        return context;
    }
    RestClientContext UserContext() const
    {
        RestClientContext context = BaseContext();
        context.user = m_user;
        context.userType = m_userType;
        // The MAC address is added only to user-bound requests; the single sign-on paths add it by
        // hand.
        context.clientInfo.macAddr = Utf8ToWide(GetPrimaryMacAddress());
        return context;
    }

    // The password rules of the methods "NONE" (with a password) and "Wenmo".
    bool PasswordAccepted() const
    {
        if (m_password.size() < kMinPassword || m_password.size() > kMaxPassword) {
            // The message gets the two bounds as numbers, for example 8 and 32.
            AppMessageBox(
                LangTextWithNumbers(Lang(), kErrorSignInPasswordLength,
                                    {static_cast<long long>(kMinPassword), static_cast<long long>(kMaxPassword)}),
                GetLangText(Lang(), kCaptionError), MB_ICONERROR);
            return false;
        }
        return true;
    }
    bool PasswordPresent() const
    {
        if (m_password.empty()) {
            ShowLangMessage(Lang(), kErrorEnterPassword, kCaptionError, MB_ICONERROR);
            return false;
        }
        return true;
    }

    // The pre-login or the method query; the reply when it says "error" 0, else nothing
    // (after the message).
    std::optional<RestResponse> AskForMethod(ServiceOperation operation);
    // Returns true when it dealt with the method; false for one it does not know.
    bool Dispatch(const std::u16string& method);
    // Dispatch, and for an unknown method the password checks and kErrorSignInMethodUnsupported.
    void DispatchOrRefuse(const std::u16string& method);
    void PasswordSignIn();
    void ApprovalSignIn(ApprovalEntry entry);
    void SingleSignOn(const RestResponse& preLogin);
    void SingleSignOnRequest();
    void Commit(const RestResponse& reply, bool singleSignOn);

    LoginView& m_view;
    ConfigData m_settings;
    ServiceClient m_client;            // every call of the attempt goes through it
    ServiceCallOptions m_callOptions;  // with the dialog's cancellation
    std::u16string m_user;
    std::u16string m_password;
    std::u16string m_userType;
};

std::optional<RestResponse> SignIn::AskForMethod(ServiceOperation operation)
{
    RestClientContext context = BaseContext();
    context.user = m_user;
    context.userType = m_userType;
    const ServiceCallResult call = CallService(m_client, operation, m_settings, context, m_callOptions);
    // No reply (such as after a cancellation) returns nothing, with no message of its own here.
    if (!call.HasReply())
        return std::nullopt;
    if (call.response.error != service_error::kSuccess) {
        ReportSignInError(Lang(), call.response);
        return std::nullopt;
    }
    return call.response;
}

void SignIn::DispatchOrRefuse(const std::u16string& method)
{
    // Short-circuits in order: a known method is handled and stops here. For an unknown one, an
    // empty or badly sized password shows its own message instead, and only a valid password
    // reaches the unsupported-method message.
    if (!Dispatch(method) && PasswordPresent() && PasswordAccepted()) {
        const std::string text = WideToUtf8(method);
        WriteLog("Not support twoFactorMethod: %s\n", text.c_str());
        ShowLangMessage(Lang(), kErrorSignInMethodUnsupported, kCaptionError, MB_ICONERROR);
    }
}

void SignIn::PreLogin()
{
    const auto answer = AskForMethod(ServiceOperation::PreLogin);
    if (!answer)
        return;
    const RestResponse& reply = *answer;
    // Single sign-on takes precedence over any method the same reply names.
    if (reply.ssoEnabled) {
        SingleSignOn(reply);
        return;
    }
    if (reply.twoFactorMethod.empty()) {
        // The direct worker takes over on this thread, so OK stays disabled throughout; it
        // starts again from the settings file.
        Start();
        // Start runs again, so the settings are reloaded and the inputs reread before the method
        // query.
        TwoFactorMethod();
        return;
    }
    DispatchOrRefuse(reply.twoFactorMethod);
}

void SignIn::TwoFactorMethod()
{
    // The service's single sign-on flag is not looked at here.
    if (const auto answer = AskForMethod(ServiceOperation::GetTwoFactorMethod))
        DispatchOrRefuse(answer->twoFactorMethod);
}

bool SignIn::Dispatch(const std::u16string& method)
{
    // Method names are matched exactly and case-sensitively.
    if (method == u"NONE") {
        // With "NONE", an empty password means a passwordless approval, and a typed one must pass
        // the length rule before a password login.
        if (m_password.empty())
            ApprovalSignIn(ApprovalEntry::PasswordLess);
        else if (PasswordAccepted())
            PasswordSignIn();
        return true;
    }
    if (method == u"Wenmo") {
        // "Wenmo" requires a password of valid length. Either check shows its own message when it
        // fails.
        if (PasswordPresent() && PasswordAccepted())
            ApprovalSignIn(ApprovalEntry::Password);
        return true;
    }
    return false;
}

void SignIn::PasswordSignIn()
{
    RestClientContext context = UserContext();
    context.password = m_password;
    const ServiceCallResult call = CallService(m_client, ServiceOperation::Login, m_settings, context, m_callOptions);
    if (!call.HasReply())
        return;
    if (call.response.error != service_error::kSuccess) {
        ReportSignInError(Lang(), call.response);
        return;
    }
    Commit(call.response, false);
}

void SignIn::ApprovalSignIn(ApprovalEntry entry)
{
    // The verification code shown in the wait dialog comes from the same digest that
    // FillApprovalFields puts into the request.
    const auto digest = ChallengeDigest(MakeApprovalChallenge());
    RestClientContext context;
    if (entry == ApprovalEntry::SingleSignOn) {
        context = BaseContext();
        context.clientInfo.macAddr = Utf8ToWide(GetPrimaryMacAddress());
        context.ssoCode = m_settings.restAPI.ssoCode;
        context.ssoState = m_settings.restAPI.ssoState;
        context.redirectUri = SsoRedirectUri();
    } else {
        context = UserContext();
        context.accessToken = m_settings.restAPI.accessToken;
        context.tokenType = m_settings.restAPI.tokenType;
        if (entry == ApprovalEntry::Password)
            context.password = m_password;
    }
    FillApprovalFields(context, digest, Lang(), entry == ApprovalEntry::SingleSignOn);
    const std::u16string code = VerificationCode(digest.data(), static_cast<unsigned>(digest.size()));

    int result = 0;
    const RestResponse reply = RunWenmoApproval(
        context, result, GetLangText(Lang(), kTextProductName), code,
        [this](const std::u16string& first, const std::u16string& second) { m_view.RunApprovalWait(first, second); });
    // A result of 1 is the cancelled wait and is only logged. Any other non-zero result ends
    // quietly, and only 0 means the reply is worth reading.
    if (result == 1) {
        WriteLog("Waiting dialog cancelled\n");
        return;
    }
    if (result != 0)
        return;
    if (reply.error == service_error::kSuccess) {
        WriteLog("Accepted on Wenmo Mobile App\n");
        Commit(reply, entry == ApprovalEntry::SingleSignOn);
        return;
    }
    // Wrong credentials and lockouts get the sign-in error report. Every other failure, including
    // a refusal in the app, shows the service's own description.
    if (reply.error == service_error::kWrongPasswordOrCode || IsLockoutError(reply.error)) {
        ReportSignInError(Lang(), reply);
        return;
    }
    if (reply.error == service_error::kApprovalRefused)
        WriteLog("User cancell on Wenmo Mobile App\n");
    const std::string description = WideToUtf8(reply.errorDescription);
    WriteLog("responseCode: %i, errorDescription: %s\n", reply.error, description.c_str());
    ShowServiceText(Lang(), reply.errorDescription);
}

void SignIn::SingleSignOn(const RestResponse& preLogin)
{
    // A state the service leaves empty would check nothing: the sign-on makes its own.
    m_settings.restAPI.ssoState = preLogin.state.empty() ? NewSsoState() : preLogin.state;
    // The state, scope and code challenge go into the settings before the session is built, so the
    // session gets them with m_settings.
    m_settings.restAPI.ssoScope = preLogin.scope;
    m_settings.restAPI.ssoCodeChallenge = preLogin.codeChallenge;
    m_settings.restAPI.ssoCodeChallengeMethod = preLogin.codeChallengeMethod;
    m_view.SetSettings(m_settings);

    // A pre-login redirect address that is not a valid URI stops the sign-on before any listener
    // or browser is started.
    if (!web::uri::validate(WideToUtf8(preLogin.sso.redirectUri))) {
        ShowLangMessage(Lang(), kErrorServiceUnreachable, kCaptionError, MB_ICONERROR);
        return;
    }
    const RestClientContext context = BaseContext();
    LoginView& view = m_view;
    loginsso_session session(context.ssoSessionName, preLogin.sso.clientId, preLogin.sso.clientSecret,
                             AuthorizationEndpointWithHint(preLogin.sso.authUrl, m_user), preLogin.sso.tokenUrl,
                             SsoRedirectUri(), m_settings, web::http::experimental::listener::http_listener_config(),
                             SsoBrowser{[&view](const std::u16string& url) { return view.RunSsoBrowser(url); },
                                        [&view] { view.EndSsoBrowser(); }},
                             m_callOptions.cancellation);
    session.SetSettings(m_settings);
    const bool signedOn = session.Run();
    // The listener is closed whatever Run returned.
    session.CloseListener();
    if (!signedOn) {
        // Only a listener failure gets a message; any other unfinished sign-on, such as a closed
        // browser, ends quietly.
        if (session.ListenerFailed())
            ShowLangMessage(Lang(), kErrorServiceUnreachable, kCaptionError, MB_ICONERROR);
        return;
    }
    // The session's settings now hold the code and state the approval or the LoginSso call sends.
    m_settings = session.Settings();
    m_view.SetSettings(m_settings);

    if (preLogin.twoFactorMethod == u"Wenmo")
        ApprovalSignIn(ApprovalEntry::SingleSignOn);
    else
        SingleSignOnRequest();
}

void SignIn::SingleSignOnRequest()
{
    RestClientContext context = BaseContext();
    context.clientInfo.macAddr = Utf8ToWide(GetPrimaryMacAddress());
    context.ssoCode = m_settings.restAPI.ssoCode;
    context.ssoState = m_settings.restAPI.ssoState;
    context.redirectUri = SsoRedirectUri();
    const ServiceCallResult call =
        CallService(m_client, ServiceOperation::LoginSso, m_settings, context, m_callOptions);
    if (!call.HasReply())
        return;
    if (call.response.error != service_error::kSuccess) {
        // Errors here use the general service report, not the sign-in one.
        ReportServiceError(Lang(), call.response);
        return;
    }
    Commit(call.response, true);
}

void SignIn::Commit(const RestResponse& reply, bool singleSignOn)
{
    if (reply.accessToken.empty()) {
        // A session without an access token is no session.
        WriteLog("Sign-in reply without an access token\n");
        ShowLangMessage(Lang(), kErrorServiceUnreachable, kCaptionError, MB_ICONERROR);
        return;
    }
    RestApiConfig& api = m_settings.restAPI;
    // A sign-in clears requireLogin only when owner caching is on with a non-zero cache time.
    if (m_settings.cache.owner_cacheEnable && m_settings.cache.owner_timeCache != 0)
        m_settings.cache.requireLogin = false;
    api.loginedTime = Utf8ToWide(GetTimestampString());
    api.lifeTime = reply.expiresIn;
    api.accessToken = reply.accessToken;
    api.refreshToken = reply.refreshToken;
    api.owner_fullname = reply.ownerInfo.fullName;
    api.owner_email = reply.ownerInfo.email;
    api.owner_phoneNo = reply.ownerInfo.phone;
    api.ssoEnabled = singleSignOn;
    m_view.SetSettings(m_settings);
    // Saved before the dialog ends, so a failed save leaves the dialog open with the message.
    if (!m_settings.Save()) {
        // The creator reloads the file after IDOK: without it the session would be lost unseen.
        WriteLog("The session could not be saved to the settings file\n");
        ShowLangMessage(Lang(), kErrorSettingsNotSaved, kCaptionError, MB_ICONERROR);
        return;
    }
    // OK is enabled before the dialog ends; RunWorker enables it again on its way out, which is
    // harmless.
    m_view.EnableOk(true);
    m_view.EndDialog(kestrum::ui::IDOK);
}

// Every exit of a worker enables OK again, and a stray exception ends it with kErrorServiceUnreachable.
template <class Body>
void RunWorker(const std::shared_ptr<LoginView>& view, const pplx::cancellation_token& cancellation, Body body)
{
    // A null view means there is no dialog to report to, so nothing is shown and OK is not
    // touched.
    if (!view)
        return;
    view->EnableOk(false);
    // Stays English until Start has loaded the settings, so an exception inside Start gets an
    // English message.
    int langId = kLangEnglish;
    try {
        SignIn signIn(*view, cancellation);
        signIn.Start();
        langId = view->Settings().langId;
        body(signIn);
    } catch (const std::exception& e) {
        WriteLog("exception: %s\n", e.what());
        ShowLangMessage(langId, kErrorServiceUnreachable, kCaptionError, MB_ICONERROR);
    }
    view->EnableOk(true);
}

}  // namespace

void LoginThread(const std::shared_ptr<LoginView>& view, const pplx::cancellation_token& cancellation)
{
    // Starts at the pre-login, which may hand over to TwoFactorMethod on this same thread.
    RunWorker(view, cancellation, [](SignIn& signIn) { signIn.PreLogin(); });
}

void DirectLoginThread(const std::shared_ptr<LoginView>& view, const pplx::cancellation_token& cancellation)
{
    // Skips the pre-login, so single sign-on is never offered on this path.
    RunWorker(view, cancellation, [](SignIn& signIn) { signIn.TwoFactorMethod(); });
}
