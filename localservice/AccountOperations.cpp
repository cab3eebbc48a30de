// owner/*: the account password change, the forgotten-password reset and the account e-mail
// change, each confirmed with one-time codes where the protocol asks for them.
#include "localservice/BodyFields.h"
#include "localservice/SigningService.h"
#include "localservice/TextRules.h"

namespace localservice {

using web::json::value;

Reply SigningService::ChangePassword(const HttpExchange& request, const Body& body) {
    std::optional<Reply> failure;
    User* user = UserFromBearer(ParseAuthorization(request.Header("Authorization")), failure);
    if (!user) return *failure;
    const std::string& oldPassword = RequireString(body, "oldPassword");
    const std::string& newPassword = RequireString(body, "newPassword");
    if (auto locked = Locked(user->passwordAttempts, error::kAccountLocked)) return *locked;
    if (oldPassword != user->password) {
        return WrongAttempt(user->passwordAttempts, error::kWrongPassword, error::kAccountLocked, "Wrong password");
    }
    user->passwordAttempts.failures = 0;
    if (!AcceptableSecret(newPassword) || newPassword == oldPassword) {
        return ErrorReply(error::kInputAskedAgain, "The new password must have 8 to 32 characters and differ from the old one");
    }
    user->password = newPassword;
    return OkReply();
}

Reply SigningService::ResetPassword(const HttpExchange& request, const Body& body) {
    const AuthorizationForms forms = ParseAuthorization(request.Header("Authorization"));
    // The relying party's own token (from its channel sign-in) or a user's token.
    const auto token = forms.bearer ? tokens_.find(*forms.bearer) : tokens_.end();
    if (token == tokens_.end() || token->second.kind == Token::Kind::Refresh ||
        (token->second.expires != 0 && token->second.expires <= Now())) {
        return ErrorReply(error::kInvalidToken, "The access token is not valid");
    }
    const std::string& requestType = RequireString(body, "requestType");
    User* user = FindUser(RequireString(body, "userType"), RequireString(body, "user"));
    if (requestType == "request") {
        OptionalString(body, "notificationSubject");
        OptionalString(body, "notificationTemplate");
        if (!user) return ErrorReply(error::kUnknownUser, "Unknown user");
        if (auto locked = Locked(user->codeAttempts, error::kAccountCodeLocked)) return *locked;
        CodeRequest pending;
        pending.operation = "owner/resetPassword";
        pending.userKey = UserKey(*user);
        const std::string id = NewCodeRequest(pending, {user->email.empty() ? user->phone : user->email});
        value v = value::object();
        v["responseID"] = value::string(id);
        return OkReply(v);
    }
    if (requestType != "confirm") throw BadRequest("Unknown requestType");
    const std::string& requestId = RequireString(body, "requestID");
    const std::string& code = RequireString(body, "authorizeCode");
    const std::string& newPassword = RequireString(body, "newPassword");
    const auto it = codeRequests_.find(requestId);
    if (!user || it == codeRequests_.end() || it->second.operation != "owner/resetPassword" ||
        it->second.userKey != UserKey(*user) || it->second.expires <= Now()) {
        return ErrorReply(error::kUnknownRequest, "Unknown or expired request");
    }
    if (auto locked = Locked(user->codeAttempts, error::kAccountCodeLocked)) return *locked;
    if (code != it->second.codes.front()) {
        return WrongAttempt(user->codeAttempts, error::kWrongPassword, error::kAccountCodeLocked, "Wrong one-time code");
    }
    user->codeAttempts.failures = 0;
    if (!AcceptableSecret(newPassword)) {
        return ErrorReply(error::kInputAskedAgain, "The new password must have 8 to 32 characters");
    }
    user->password = newPassword;
    user->passwordAttempts = {};  // a reset also lifts a password lockout
    codeRequests_.erase(it);
    return OkReply();
}

Reply SigningService::ChangeOwnerEmail(const HttpExchange& request, const Body& body) {
    std::optional<Reply> failure;
    User* user = UserFromBearer(ParseAuthorization(request.Header("Authorization")), failure);
    if (!user) return *failure;
    const std::string& requestType = RequireString(body, "requestType");
    if (requestType == "request") {
        const std::string& newEmail = RequireString(body, "newEmail");
        OptionalString(body, "notificationSubject");
        OptionalString(body, "notificationTemplate");
        if (!LooksLikeEmail(newEmail)) return ErrorReply(error::kInvalidRequest, "Invalid e-mail address");
        if (auto locked = Locked(user->codeAttempts, error::kAccountCodeLocked)) return *locked;
        CodeRequest pending;
        pending.operation = "owner/changeEmail";
        pending.userKey = UserKey(*user);
        pending.newValue = newEmail;
        const std::string id = NewCodeRequest(pending, {user->email, newEmail});
        value v = value::object();
        v["responseID"] = value::string(id);
        return OkReply(v);
    }
    if (requestType != "confirm") throw BadRequest("Unknown requestType");
    const std::string& requestId = RequireString(body, "requestID");
    const std::string& otpOld = RequireString(body, "otpOldEmail");
    const std::string& otpNew = RequireString(body, "otpNewEmail");
    const auto it = codeRequests_.find(requestId);
    if (it == codeRequests_.end() || it->second.operation != "owner/changeEmail" ||
        it->second.userKey != UserKey(*user) || it->second.expires <= Now()) {
        return ErrorReply(error::kUnknownRequest, "Unknown or expired request");
    }
    if (auto locked = Locked(user->codeAttempts, error::kAccountCodeLocked)) return *locked;
    const auto& codes = it->second.codes;
    if ((!codes[0].empty() && otpOld != codes[0]) || otpNew != codes[1]) {
        return WrongAttempt(user->codeAttempts, error::kWrongPassword, error::kAccountCodeLocked, "Wrong one-time code");
    }
    user->codeAttempts.failures = 0;
    user->email = it->second.newValue;
    codeRequests_.erase(it);
    return OkReply();
}

}  // namespace localservice
