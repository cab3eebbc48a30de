// credentials/*: list, details with the certificate chain, passphrase change and reset, and the
// change of the e-mail address or phone number that receives a credential's one-time codes.
#include "localservice/Base64Text.h"
#include "localservice/BodyFields.h"
#include "localservice/SigningService.h"
#include "localservice/TestPki.h"
#include "localservice/TextRules.h"

namespace localservice {

using web::json::value;

// Lists the bearer's credentials. Purpose and status filter only when given non-empty; an empty
// value matches every credential.
Reply SigningService::ListCredentials(const HttpExchange& request, const Body& body)
{
    std::optional<Reply> failure;
    // Each handler first resolves the caller from the Bearer form; when that fails, UserFromBearer
    // leaves in failure the reply to return.
    User* user = UserFromBearer(ParseAuthorization(request.Header("Authorization")), failure);
    if (!user)
        return *failure;
    std::string purpose, status;
    if (body.has_field("searchConditions")) {
        const value& conditions = body.at("searchConditions");
        // A searchConditions member that is not an object is a bad request, while a missing one
        // means no filter.
        if (!conditions.is_object())
            throw BadRequest("\"searchConditions\" must be an object");
        purpose = OptionalString(conditions, "certificatePurpose");
        status = OptionalString(conditions, "certificateStatus");
    }
    value certs = value::array();
    std::size_t i = 0;
    for (const auto& c : user->credentials) {
        if ((!purpose.empty() && c.purpose != purpose) || (!status.empty() && c.status != status))
            continue;
        const CertificateFacts& facts = c.Certificate();
        value v = value::object();
        v["credentialID"] = value::string(c.id);
        v["issuerDN"] = value::string(facts.issuerDN);
        v["subjectDN"] = value::string(facts.subjectDN);
        v["serialNumber"] = value::string(facts.serialNumber);
        v["purpose"] = value::string(c.purpose);
        v["validFrom"] = value::string(facts.validFrom);
        v["validTo"] = value::string(facts.validTo);
        v["multisign"] = value::number(c.multisign);
        v["remainingSigningCounter"] = value::number(c.remainingSigningCounter);
        v["version"] = value::number(c.version);
        // i counts only the kept entries, so the array has no gaps.
        certs[i++] = v;
    }
    value v = value::object();
    v["certs"] = certs;
    return OkReply(v);
}

// Returns one credential's certificate data and, when asked, its profile and authorization
// details. certificates defaults to "single"; "chain" appends the base64 DER of m_pki's
// intermediate and root after the credential's own certificate.
Reply SigningService::CredentialInfo(const HttpExchange& request, const Body& body)
{
    std::optional<Reply> failure;
    User* user = UserFromBearer(ParseAuthorization(request.Header("Authorization")), failure);
    if (!user)
        return *failure;
    // The options are checked before the credential lookup, so a bad value is reported even for an
    // unknown credential.
    const std::string certificates = body.has_field("certificates") ? RequireString(body, "certificates") : "single";
    if (certificates != "none" && certificates != "single" && certificates != "chain") {
        throw BadRequest("\"certificates\" must be none, single or chain");
    }
    const bool certInfo = OptionalBool(body, "certInfo", false);
    const bool authInfo = OptionalBool(body, "authInfo", false);
    Credential* c = FindCredential(*user, body, failure).second;
    if (!c)
        return *failure;

    const CertificateFacts& facts = c->Certificate();
    value v = value::object();
    // The cert object appears only when it has content: certificates other than "none", or
    // certInfo true.
    if (certificates != "none" || certInfo) {
        value cert = value::object();
        if (certificates != "none") {
            value chain = value::array();
            chain[0] = value::string(Base64Encode(facts.der));
            if (certificates == "chain") {
                chain[1] = value::string(Base64Encode(CertificateDer(m_pki->Intermediate())));
                chain[2] = value::string(Base64Encode(CertificateDer(m_pki->Root())));
            }
            cert["certificates"] = chain;
        }
        if (certInfo) {
            value profile = value::object();
            profile["name"] = value::string(c->profileName);
            profile["description"] = value::string(c->profileDescription);
            cert["certificateProfile"] = profile;
            cert["issuerDN"] = value::string(facts.issuerDN);
            cert["subjectDN"] = value::string(facts.subjectDN);
            cert["serialNumber"] = value::string(facts.serialNumber);
            cert["status"] = value::string(c->status);
            cert["purpose"] = value::string(c->purpose);
            cert["thumbprint"] = value::string(facts.thumbprint);
            cert["validFrom"] = value::string(facts.validFrom);
            cert["validTo"] = value::string(facts.validTo);
            cert["version"] = value::number(3);  // X.509 version of the certificate
        }
        v["cert"] = cert;
    }
    v["SCAL"] = value::number(c->scal);
    v["multisign"] = value::number(c->multisign);
    v["remainingSigningCounter"] = value::number(c->remainingSigningCounter);
    if (authInfo) {
        v["authMode"] = value::string(c->authMode);
        value modes = value::array();
        // authModes lists the credential's single authMode.
        modes[0] = value::string(c->authMode);
        v["authModes"] = modes;
        v["authorizationEmail"] = value::string(c->authorizationEmail);
        v["authorizationPhone"] = value::string(c->authorizationPhone);
        v["createdRP"] = value::string(m_relyingParty.Credentials().code);
        v["sharedMode"] = value::string("PRIVATE");
    }
    return OkReply(v);
}

// Changes a passphrase once the old one matches, under the credential's passphrase attempt
// counter.
Reply SigningService::ChangePassphrase(const HttpExchange& request, const Body& body)
{
    std::optional<Reply> failure;
    User* user = UserFromBearer(ParseAuthorization(request.Header("Authorization")), failure);
    if (!user)
        return *failure;
    const std::string& oldPassphrase = RequireString(body, "oldPassphrase");
    const std::string& newPassphrase = RequireString(body, "newPassphrase");
    Credential* c = FindCredential(*user, body, failure).second;
    if (!c)
        return *failure;
    // A locked credential is refused before the old passphrase is compared.
    if (auto locked = Locked(c->passphraseAttempts, error::kCredentialLocked))
        return *locked;
    if (oldPassphrase != c->passphrase) {
        // A mismatch goes to WrongAttempt on passphraseAttempts, with the wrong-secret and locked
        // result codes.
        return WrongAttempt(c->passphraseAttempts, error::kWrongSecret, error::kCredentialLocked, "Wrong passphrase");
    }
    // The counter is cleared as soon as the old passphrase is proven, so rejecting the new
    // passphrase afterwards costs no attempt.
    c->passphraseAttempts.failures = 0;
    // A new passphrase equal to the old one is refused with kInputAskedAgain, just like one
    // AcceptableSecret rejects, and the old passphrase stays.
    if (!AcceptableSecret(newPassphrase) || newPassphrase == oldPassphrase) {
        return ErrorReply(error::kInputAskedAgain,
                          "The new passphrase must have 8 to 32 characters and differ from the old one");
    }
    c->passphrase = newPassphrase;
    return OkReply();
}

// Two-step reset: "request" sends a one-time code, and "confirm" checks it against the pending
// request and sets the new passphrase.
Reply SigningService::ResetPassphrase(const HttpExchange& request, const Body& body)
{
    std::optional<Reply> failure;
    User* user = UserFromBearer(ParseAuthorization(request.Header("Authorization")), failure);
    if (!user)
        return *failure;
    const std::string& requestType = RequireString(body, "requestType");
    // The lookup happens before the branch, but its failure is returned only after the branch has
    // read its required members. A missing member is therefore reported as a bad request first.
    Credential* c = FindCredential(*user, body, failure).second;
    if (requestType == "request") {
        OptionalString(body, "notificationSubject");
        OptionalString(body, "notificationTemplate");
        if (!c)
            return *failure;
        // Both steps of the reset are gated by codeAttempts, not passphraseAttempts.
        if (auto locked = Locked(c->codeAttempts, error::kCredentialLocked))
            return *locked;
        CodeRequest pending;
        pending.operation = "credentials/resetPassphrase";
        pending.userKey = UserKey(*user);
        pending.credentialId = c->id;
        // The code goes to the credential's authorization e-mail, else its phone, else the
        // account's e-mail; with none of these the request is refused.
        const std::string destination = !c->authorizationEmail.empty()   ? c->authorizationEmail
                                        : !c->authorizationPhone.empty() ? c->authorizationPhone
                                                                         : user->email;
        if (destination.empty())
            return ErrorReply(error::kInvalidRequest, "The credential has no address for the code");
        return SendCodes(pending, {destination});
    }
    if (requestType != "confirm")
        throw BadRequest("Unknown requestType");
    const std::string& requestId = RequireString(body, "requestID");
    const std::string& code = RequireString(body, "authorizeCode");
    const std::string& newPassphrase = RequireString(body, "newPassphrase");
    if (!c)
        return *failure;
    // owner holds the operation, user key and credential id that the pending request must match;
    // its other members are left empty or zero.
    CodeRequest owner{"credentials/resetPassphrase", UserKey(*user), c->id, {}, {}, 0};
    // rules supplies the three result codes ConfirmCodes may answer with.
    const CodeRules rules{error::kUnknownRequest, error::kWrongSecret, error::kCredentialLocked};
    if (!ConfirmCodes(requestId, owner, c->codeAttempts, {code}, rules, failure))
        return *failure;
    // The new passphrase is checked only after the code is accepted. A rejection here keeps the
    // pending request, so the same requestID can be confirmed again with another passphrase.
    if (!AcceptableSecret(newPassphrase)) {
        return ErrorReply(error::kInputAskedAgain, "The new passphrase must have 8 to 32 characters");
    }
    c->passphrase = newPassphrase;
    // Resetting also clears passphraseAttempts, so earlier wrong passphrases no longer count.
    c->passphraseAttempts = {};
    // The pending request is removed only on full success, so an accepted code cannot be reused.
    m_codeRequests.erase(requestId);
    return OkReply();
}

// Changes the e-mail address (phone false) or phone number (phone true) that receives a
// credential's codes. In the request step, one code goes to the current contact and one to the new
// one; confirm needs both.
Reply SigningService::ChangeCredentialContact(const HttpExchange& request, const Body& body, bool phone)
{
    std::optional<Reply> failure;
    User* user = UserFromBearer(ParseAuthorization(request.Header("Authorization")), failure);
    if (!user)
        return *failure;
    const std::string operation = phone ? "credentials/changePhone" : "credentials/changeEmail";
    const std::string& requestType = RequireString(body, "requestType");
    Credential* c = FindCredential(*user, body, failure).second;
    if (requestType == "request") {
        const std::string& newContact = RequireString(body, phone ? "newPhone" : "newEmail");
        OptionalString(body, "notificationSubject");
        OptionalString(body, "notificationTemplate");
        if (!c)
            return *failure;
        // The new contact is validated before the lock check, so a malformed one is refused even
        // on a locked credential.
        if (phone ? !LooksLikePhone(newContact) : !LooksLikeEmail(newContact)) {
            return ErrorReply(error::kInvalidRequest, phone ? "Invalid phone number" : "Invalid e-mail address");
        }
        if (auto locked = Locked(c->codeAttempts, error::kCredentialLocked))
            return *locked;
        CodeRequest pending;
        pending.operation = operation;
        pending.userKey = UserKey(*user);
        pending.credentialId = c->id;
        // The new contact is kept in the pending request and applied from there on confirm, not
        // read again from the confirm body.
        pending.newValue = newContact;
        // A credential without this contact yet: the code for the old one goes to the account's
        // address, so that the holder can still prove who asks.
        std::string current = phone ? c->authorizationPhone : c->authorizationEmail;
        if (current.empty())
            current = !user->email.empty() ? user->email : user->phone;
        // The destinations are listed old then new, the same order as the codes passed to
        // ConfirmCodes on confirm.
        return SendCodes(pending, {current, newContact});
    }
    if (requestType != "confirm")
        throw BadRequest("Unknown requestType");
    const std::string& requestId = RequireString(body, "requestID");
    const std::string& otpOld = RequireString(body, phone ? "otpOldPhone" : "otpOldEmail");
    const std::string& otpNew = RequireString(body, phone ? "otpNewPhone" : "otpNewEmail");
    if (!c)
        return *failure;
    CodeRequest owner{operation, UserKey(*user), c->id, {}, {}, 0};
    // Unlike the passphrase reset, the first rule code here is kContactConfirmRefused.
    const CodeRules rules{error::kContactConfirmRefused, error::kWrongSecret, error::kCredentialLocked};
    CodeRequest* pending = ConfirmCodes(requestId, owner, c->codeAttempts, {otpOld, otpNew}, rules, failure);
    if (!pending)
        return *failure;
    (phone ? c->authorizationPhone : c->authorizationEmail) = pending->newValue;
    // The request is erased only after the new contact is stored, so its codes cannot be used
    // twice.
    m_codeRequests.erase(requestId);
    return OkReply();
}

}  // namespace localservice
