// owner/*: the account password change, the forgotten-password reset and the account e-mail
// change, each confirmed with one-time codes where the protocol asks for them.
#include "localservice/BodyFields.h"
#include "localservice/SigningService.h"
#include "localservice/TextRules.h"

namespace localservice {

using web::json::value;

namespace {

// One-time codes of the account: wrong ones count as wrong passwords do.
constexpr SigningService::CodeRules kAccountCodes{error::kUnknownRequest, error::kWrongPassword,
                                                  error::kAccountCodeLocked};

}  // namespace

// The lockout is checked before the old password is compared, and a wrong old password counts
// through WrongAttempt. A correct old password clears the failure count even when the new password
// is then refused. A new password of the wrong length, or one equal to the old one, gives
// kInputAskedAgain and leaves the password unchanged.
Reply SigningService::ChangePassword(const HttpExchange& request, const Body& body)
{
    std::optional<Reply> failure;
    User* user = UserFromBearer(ParseAuthorization(request.Header("Authorization")), failure);
    if (!user)
        return *failure;
    const std::string& oldPassword = RequireString(body, "oldPassword");
    const std::string& newPassword = RequireString(body, "newPassword");
    if (auto locked = Locked(user->passwordAttempts, error::kAccountLocked))
        return *locked;
    if (oldPassword != user->password) {
        return WrongAttempt(user->passwordAttempts, error::kWrongPassword, error::kAccountLocked, "Wrong password");
    }
    user->passwordAttempts.failures = 0;
    if (!AcceptableSecret(newPassword) || newPassword == oldPassword) {
        return ErrorReply(error::kInputAskedAgain,
                          "The new password must have 8 to 32 characters and differ from the old one");
    }
    user->password = newPassword;
    return OkReply();
}

// A refresh token is refused, and an expires of 0 means the token never expires. "request" sends a
// code to the account's e-mail, or to its phone when there is no e-mail. "confirm" checks the code
// against the pending "owner/resetPassword" request of that user. Wrong codes count in
// codeAttempts under the rules of kAccountCodes.
Reply SigningService::ResetPassword(const HttpExchange& request, const Body& body)
{
    const AuthorizationForms forms = ParseAuthorization(request.Header("Authorization"));
    // The relying party's own token (from its channel sign-in) or a user's token.
    const auto token = forms.bearer ? m_tokens.find(*forms.bearer) : m_tokens.end();
    if (token == m_tokens.end() || token->second.kind == Token::Kind::Refresh
        || (token->second.expires != 0 && token->second.expires <= Now())) {
        return ErrorReply(error::kInvalidToken, "The access token is not valid");
    }
    const std::string& requestType = RequireString(body, "requestType");
    // The user is looked up once for both steps; an unknown user gets kUnknownUser on "request"
    // but the unknown-request error on "confirm".
    User* user = FindUser(RequireString(body, "userType"), RequireString(body, "user"));
    if (requestType == "request") {
        OptionalString(body, "notificationSubject");
        OptionalString(body, "notificationTemplate");
        if (!user)
            return ErrorReply(error::kUnknownUser, "Unknown user");
        if (auto locked = Locked(user->codeAttempts, error::kAccountCodeLocked))
            return *locked;
        const std::string destination = user->email.empty() ? user->phone : user->email;
        if (destination.empty())
            return ErrorReply(error::kInvalidRequest, "The account has no address for the code");
        CodeRequest pending;
        pending.operation = "owner/resetPassword";
        pending.userKey = UserKey(*user);
        return SendCodes(pending, {destination});
    }
    if (requestType != "confirm")
        throw BadRequest("Unknown requestType");
    const std::string& requestId = RequireString(body, "requestID");
    const std::string& code = RequireString(body, "authorizeCode");
    const std::string& newPassword = RequireString(body, "newPassword");
    if (!user)
        return ErrorReply(error::kUnknownRequest, "The request is unknown or has expired");
    std::optional<Reply> failure;
    CodeRequest owner{"owner/resetPassword", UserKey(*user), {}, {}, {}, 0};
    if (!ConfirmCodes(requestId, owner, user->codeAttempts, {code}, kAccountCodes, failure))
        return *failure;
    // The code request is erased only after the password is stored, so a refused password does not
    // remove it here.
    if (!AcceptableSecret(newPassword)) {
        return ErrorReply(error::kInputAskedAgain, "The new password must have 8 to 32 characters");
    }
    user->password = newPassword;
    user->passwordAttempts = {};  // a reset also lifts a password lockout
    m_codeRequests.erase(requestId);
    return OkReply();
}

// The codes go to both the current and the new address, and "confirm" needs both, old first. The
// stored address comes from the pending request's newValue, never from the confirm body, so it is
// the address the code was sent to.
Reply SigningService::ChangeOwnerEmail(const HttpExchange& request, const Body& body)
{
    std::optional<Reply> failure;
    User* user = UserFromBearer(ParseAuthorization(request.Header("Authorization")), failure);
    if (!user)
        return *failure;
    const std::string& requestType = RequireString(body, "requestType");
    if (requestType == "request") {
        const std::string& newEmail = RequireString(body, "newEmail");
        OptionalString(body, "notificationSubject");
        OptionalString(body, "notificationTemplate");
        if (!LooksLikeEmail(newEmail))
            return ErrorReply(error::kInvalidRequest, "Invalid e-mail address");
        if (auto locked = Locked(user->codeAttempts, error::kAccountCodeLocked))
            return *locked;
        CodeRequest pending;
        pending.operation = "owner/changeEmail";
        pending.userKey = UserKey(*user);
        pending.newValue = newEmail;
        return SendCodes(pending, {user->email, newEmail});
    }
    if (requestType != "confirm")
        throw BadRequest("Unknown requestType");
    const std::string& requestId = RequireString(body, "requestID");
    const std::string& otpOld = RequireString(body, "otpOldEmail");
    const std::string& otpNew = RequireString(body, "otpNewEmail");
    CodeRequest owner{"owner/changeEmail", UserKey(*user), {}, {}, {}, 0};
    CodeRequest* pending = ConfirmCodes(requestId, owner, user->codeAttempts, {otpOld, otpNew}, kAccountCodes, failure);
    if (!pending)
        return *failure;
    user->email = pending->newValue;
    m_codeRequests.erase(requestId);
    return OkReply();
}

}  // namespace localservice
