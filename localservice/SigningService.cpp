/*
 * Implements the signing service's operations over one DataSet guarded by m_mutex. HandleOperation
 * checks method, body, profile and lang, then takes the lock, parses the Authorization header and
 * routes by operation name; the sign-in operations may keep the responder and answer later.
 * LoadData swaps in new data and clears tokens, code requests, SSO state and pending approvals,
 * while IssueCertificates starts one background certificate per credential or reuses one saved
 * earlier. SaveIfChanged serialises data, ready certificates and tokens, and calls the save
 * callback only when the text differs from the last save. A background expiry thread runs until
 * the destructor stops it.
 */
#include "localservice/SigningService.h"

#include <future>

#include <openssl/err.h>
#include <openssl/sha.h>

#include "localservice/Base64Text.h"
#include "localservice/BodyFields.h"

namespace localservice {

using web::json::value;

namespace {

// Cap on the delivered-code log that OneTimeCodes reports; SendCodes drops the oldest entries
// beyond it.
constexpr std::size_t kDeliveredCodesKept = 200;

// The brace order must follow CertificateFacts' member order: der, subject, issuer, serial,
// thumbprint, validFrom, validTo.
CertificateFacts FactsOf(X509* cert)
{
    return CertificateFacts{CertificateDer(cert),    SubjectText(cert),     IssuerText(cert),    SerialHex(cert),
                            Sha1ThumbprintHex(cert), NotBeforeDigits(cert), NotAfterDigits(cert)};
}

// The facts of a certificate saved by an earlier run, when it is one the intermediate issued.
std::optional<CertificateFacts> KnownFacts(const std::string& der, X509* intermediate)
{
    // Accepted only when the DER parses, d2i consumed every byte (p reached the end, so there is
    // no trailing data), and the signature verifies under the intermediate's public key; otherwise
    // the credential gets a new certificate.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    const bool issued = cert && p == reinterpret_cast<const unsigned char*>(der.data()) + der.size()
                        && X509_verify(cert.get(), X509_get0_pubkey(intermediate)) == 1;
    ERR_clear_error();
    if (!issued)
        return std::nullopt;
    return FactsOf(cert.get());
}

// kind is the integer value of a Token::Kind; RestoreTokens maps the same three names back.
const char* TokenKindName(int kind)
{
    static const char* const names[] = {"access", "refresh", "relyingParty"};
    return names[kind];
}

}  // namespace

SigningService::SigningService(std::shared_ptr<const TestPki> pki, RelyingParty relyingParty, std::string baseUrl)
    : m_pki(std::move(pki)), m_relyingParty(std::move(relyingParty)), m_baseUrl(std::move(baseUrl))
{
    // The thread uses this from the start, so every member it reads must already be initialised
    // here; the destructor joins it.
    m_expiryThread = std::thread([this] { ExpiryLoop(); });
}

// m_stopping is set under the lock before notifying, so the expiry thread cannot miss the wake-up.
// After the join, approvals still held are answered with 503.
SigningService::~SigningService()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_expiryThread.join();
    AnswerHeldApprovals();
}

void SigningService::AnswerHeldApprovals()
{
    // The list is swapped out under the lock and answered after it is released, so respond
    // callbacks never run while m_mutex is held.
    std::vector<PendingApproval> left;
    {
        std::lock_guard lock(m_mutex);
        left.swap(m_approvals);
    }
    for (auto& a : left)
        a.respond(ErrorReply(error::kApprovalExpired, "The service is shutting down", 503));
}

std::string SigningService::UserKey(const User& user)
{
    // Keys tokens by user: type USERNAME and user alice give "USERNAME\nalice".
    return user.userType + '\n' + user.name;
}

std::time_t SigningService::Now() const
{
    return std::time(nullptr);
}

void SigningService::IssueCertificates(DataSet& data, const std::map<std::string, std::string>& known) const
{
    // One RSA key per credential, made in parallel and in the background.
    for (auto& user : data.users) {
        for (auto& c : user.credentials) {
            // A saved certificate for this credential id is reused only when KnownFacts accepts
            // it, wrapped in an already-satisfied future so readers treat both cases alike;
            // otherwise a new one is issued.
            if (const auto it = known.find(c.id); it != known.end()) {
                if (auto facts = KnownFacts(it->second, m_pki->Intermediate())) {
                    std::promise<CertificateFacts> ready;
                    ready.set_value(std::move(*facts));
                    c.certificate = ready.get_future().share();
                    continue;
                }
            }
            EndEntityRequest request;
            // The common name falls back from the credential's own to the user's full name, then
            // to the user name; the email likewise prefers the credential's authorization email.
            request.commonName =
                c.commonName.empty() ? (user.fullName.empty() ? user.name : user.fullName) : c.commonName;
            request.organization = "Kestrum Test Subscribers";
            request.email = c.authorizationEmail.empty() ? user.email : c.authorizationEmail;
            request.validDays = c.validDays;
            // The lambda captures the pki shared_ptr and a copy of request, so the task needs
            // neither this service nor the loop variables. An exception from Issue is stored in
            // the future and rethrown by Certificate().
            c.certificate = std::async(std::launch::async, [pki = m_pki, request] {
                                return FactsOf(pki->Issue(request).cert.get());
                            }).share();
        }
    }
}

void SigningService::LoadData(DataSet data, const std::map<std::string, std::string>& knownCertificates)
{
    IssueCertificates(data, knownCertificates);
    std::vector<PendingApproval> dropped;
    DataSet previous;  // released after the lock: its certificates may still be in the making
    {
        std::lock_guard lock(m_mutex);
        previous = std::move(m_data);
        m_data = std::move(data);
        // Tokens, code requests, delivered codes, SSO sessions, authorization codes and
        // m_idpTokens all belong to the old data, so all are cleared. Pending approvals are
        // swapped out and refused after the lock is released.
        m_tokens.clear();
        m_codeRequests.clear();
        m_deliveredCodes.clear();
        m_ssoSessions.clear();
        m_authorizationCodes.clear();
        m_idpTokens.clear();
        dropped.swap(m_approvals);
        SaveIfChanged();
    }
    for (auto& a : dropped)
        a.respond(ErrorReply(error::kApprovalRefused, "The approval request was withdrawn"));
}

value SigningService::DataJson() const
{
    std::lock_guard lock(m_mutex);
    return DataSetToJson(m_data);
}

void SigningService::ChangeSettings(const value& changes)
{
    {
        std::lock_guard lock(m_mutex);
        // The new settings replace the old ones only if ApplySettings returns. The notify after
        // the lock wakes the waiters on m_wake, the expiry thread among them.
        Settings copy = m_data.settings;
        ApplySettings(changes, copy);  // throws before anything changes
        m_data.settings = copy;
        SaveIfChanged();
    }
    m_wake.notify_all();
}

void SigningService::HandleOperation(const std::string& operation, const HttpExchange& request, Responder respond)
{
    std::optional<Reply> reply;
    try {
        // Checks run before the lock: method, a JSON object body, profile equal to kProfile and a
        // lang string. A BadRequest from any of them becomes a 400 below.
        if (request.method != "POST") {
            respond(ErrorReply(error::kInvalidRequest, "Only POST is supported", 405));
            return;
        }
        const value body = ParseBody(request.body);
        if (!body.is_object())
            throw BadRequest("The body is not a JSON object");
        if (RequireString(body, "profile") != kProfile)
            throw BadRequest("Unsupported profile");
        RequireString(body, "lang");

        std::unique_lock lock(m_mutex);
        // A malformed Authorization header fails every operation with 401 before any routing.
        const AuthorizationForms forms = ParseAuthorization(request.Header("Authorization"));
        if (forms.malformed) {
            reply = ErrorReply(error::kInvalidRequest, "Malformed Authorization header", 401);
        } else if (operation == "auth/preLogin") {
            reply = PreLogin(request, body, true);
        } else if (operation == "auth/getTwoFactorMethod") {
            reply = PreLogin(request, body, false);
        } else if (operation == "auth/login") {
            // An empty result means Login kept respond, to answer once the approval is decided, so
            // nothing is sent here.
            reply = Login(request, body, respond);
            if (!reply)
                return;  // held until the approval is decided
        } else if (operation == "auth/loginSSO") {
            reply = LoginSso(request, body, respond);
            if (!reply)
                return;
        } else if (operation == "auth/revoke") {
            reply = Revoke(request, body);
        } else if (operation == "owner/changePassword") {
            reply = ChangePassword(request, body);
        } else if (operation == "owner/resetPassword") {
            reply = ResetPassword(request, body);
        } else if (operation == "owner/changeEmail") {
            reply = ChangeOwnerEmail(request, body);
        } else if (operation == "credentials/list") {
            reply = ListCredentials(request, body);
        } else if (operation == "credentials/info") {
            reply = CredentialInfo(request, body);
        } else if (operation == "credentials/changePassphrase") {
            reply = ChangePassphrase(request, body);
        } else if (operation == "credentials/resetPassphrase") {
            reply = ResetPassphrase(request, body);
        } else if (operation == "credentials/changeEmail") {
            reply = ChangeCredentialContact(request, body, false);
        } else if (operation == "credentials/changePhone") {
            reply = ChangeCredentialContact(request, body, true);
        } else {
            reply = ErrorReply(error::kInvalidRequest, "Unknown operation", 404);
        }
        // Saves after every routed operation, still under the lock; an unchanged state writes
        // nothing.
        SaveIfChanged();
    } catch (const BadRequest& e) {
        reply = ErrorReply(error::kInvalidRequest, e.what(), 400);
    } catch (const std::exception& e) {
        reply = ErrorReply(error::kInvalidRequest, std::string("Internal error: ") + e.what(), 500);
    }
    // With an empty respond the reply is dropped.
    if (reply && respond)
        respond(std::move(*reply));
}

// Returns nullopt when the channel passes, else the rejection to send: no channel, a failed Verify
// with its text, or a relyingParty field that differs from the registered code. Reads settings, so
// the caller holds m_mutex.
std::optional<Reply> SigningService::CheckChannel(const AuthorizationForms& forms, const Body& body) const
{
    if (!forms.channel)
        return ErrorReply(error::kRelyingPartyRejected, ChannelCheckText(ChannelCheck::Missing));
    const ChannelCheck check = m_relyingParty.Verify(*forms.channel, Now(), m_data.settings.channelWindowSeconds);
    if (check != ChannelCheck::Ok)
        return ErrorReply(error::kRelyingPartyRejected, ChannelCheckText(check));
    if (RequireString(body, "relyingParty") != m_relyingParty.Credentials().code) {
        return ErrorReply(error::kRelyingPartyRejected, "Unknown relying party");
    }
    return std::nullopt;
}

User* SigningService::FindUser(const std::string& userType, const std::string& name)
{
    for (auto& u : m_data.users) {
        if (u.userType == userType && u.name == name)
            return &u;
    }
    return nullptr;
}

User* SigningService::FindUserByKey(const std::string& key)
{
    for (auto& u : m_data.users) {
        if (UserKey(u) == key)
            return &u;
    }
    return nullptr;
}

// On failure sets failure and returns null. An expires of 0 never expires, and a token whose user
// no longer exists is rejected as not valid.
User* SigningService::UserFromBearer(const AuthorizationForms& forms, std::optional<Reply>& failure)
{
    if (!forms.bearer) {
        failure = ErrorReply(error::kInvalidToken, "Missing access token", 401);
        return nullptr;
    }
    const auto it = m_tokens.find(*forms.bearer);
    if (it == m_tokens.end() || it->second.kind != Token::Kind::Access) {
        failure = ErrorReply(error::kInvalidToken, "The access token is not valid");
        return nullptr;
    }
    if (it->second.expires != 0 && it->second.expires <= Now()) {
        failure = ErrorReply(error::kInvalidToken, "The access token has expired");
        return nullptr;
    }
    User* user = FindUserByKey(it->second.userKey);
    if (!user)
        failure = ErrorReply(error::kInvalidToken, "The access token is not valid");
    return user;
}

// The user half is always returned; the credential half is null, with failure set, when this user
// has no credential with the requested id.
std::pair<User*, Credential*> SigningService::FindCredential(User& user, const Body& body,
                                                             std::optional<Reply>& failure)
{
    const std::string& id = RequireString(body, "credentialID");
    for (auto& c : user.credentials) {
        if (c.id == id)
            return {&user, &c};
    }
    failure = ErrorReply(error::kUnknownCredential, "Unknown credential");
    return {&user, nullptr};
}

// Tokens with expires 0 are kept, while code requests expire with no such exemption.
void SigningService::PurgeExpired()
{
    const std::time_t now = Now();
    std::erase_if(m_tokens, [now](const auto& t) { return t.second.expires != 0 && t.second.expires <= now; });
    std::erase_if(m_codeRequests, [now](const auto& r) { return r.second.expires <= now; });
}

// The refresh token never expires (expires 0), and the access token records the refresh token it
// was issued with.
value SigningService::SignInReply(const User& user)
{
    const std::string refresh = RandomToken();
    m_tokens[refresh] = Token{Token::Kind::Refresh, UserKey(user), {}, 0};
    value v = AccessTokenReply(Token::Kind::Access, UserKey(user), refresh);
    v["refreshToken"] = value::string(refresh);
    value owner = value::object();
    owner["fullName"] = value::string(user.fullName);
    owner["email"] = value::string(user.email);
    owner["phone"] = value::string(user.phone);
    v["ownerInfo"] = owner;
    return v;
}

// Rounds the time left up to whole minutes: 61 seconds left reports 2, exactly 60 reports 1.
std::optional<Reply> SigningService::Locked(const Attempts& attempts, int lockCode) const
{
    const std::time_t now = Now();
    if (attempts.lockedUntil <= now)
        return std::nullopt;
    value v = value::object();
    v["error"] = value::number(lockCode);
    v["errorDescription"] = value::string("Temporarily locked after too many wrong attempts");
    v["remainingCounter"] = value::number(0);
    v["tempLockoutDuration"] = value::number(static_cast<int>((attempts.lockedUntil - now + 59) / 60));
    return Reply::Json(v);
}

// With maxAttempts 5, failures 1 to 4 report remaining 4 to 1 under wrongCode; the fifth resets
// the counter, starts a lockoutMinutes lock and reports lockCode.
Reply SigningService::WrongAttempt(Attempts& attempts, int wrongCode, int lockCode, const std::string& description)
{
    ++attempts.failures;
    const int remaining = m_data.settings.maxAttempts - attempts.failures;
    if (remaining <= 0) {
        attempts.failures = 0;
        attempts.lockedUntil = Now() + static_cast<std::time_t>(m_data.settings.lockoutMinutes) * 60;
        value v = value::object();
        v["error"] = value::number(lockCode);
        v["errorDescription"] = value::string("Temporarily locked after too many wrong attempts");
        v["remainingCounter"] = value::number(0);
        v["tempLockoutDuration"] = value::number(m_data.settings.lockoutMinutes);
        return Reply::Json(v);
    }
    value v = value::object();
    v["error"] = value::number(wrongCode);
    v["errorDescription"] = value::string(description);
    v["remainingCounter"] = value::number(remaining);
    return Reply::Json(v);
}

// Makes one code per destination, empty for an empty destination, and logs each sent code for
// OneTimeCodes. The request is stored under a random id the client echoes back; codes keep the
// destinations' order so ConfirmCodes can match by index.
Reply SigningService::SendCodes(CodeRequest request, const std::vector<std::string>& destinations)
{
    PurgeExpired();
    const std::string id = RandomToken(16);
    request.codes.clear();
    for (const auto& destination : destinations) {
        // No contact, no code: the confirmation then needs none for it.
        const std::string code = destination.empty() ? std::string() : RandomDigits(6);
        request.codes.push_back(code);
        if (!code.empty())
            m_deliveredCodes.push_back({request.operation, id, destination, code});
    }
    // Trims from the front, keeping the newest 200: with 203 entries the first 3 go.
    if (m_deliveredCodes.size() > kDeliveredCodesKept) {
        m_deliveredCodes.erase(m_deliveredCodes.begin(),
                               m_deliveredCodes.begin()
                                   + static_cast<long>(m_deliveredCodes.size() - kDeliveredCodesKept));
    }
    request.expires = Now() + m_data.settings.oneTimeCodeLifetime;
    m_codeRequests[id] = std::move(request);
    value v = value::object();
    v["responseID"] = value::string(id);
    return OkReply(v);
}

// A request that differs from owner in operation, user or credential, or has expired, counts as
// unknown, not as a wrong attempt. The lock is checked before the codes, so a locked account
// cannot try any; success resets the failures and returns the stored request.
SigningService::CodeRequest* SigningService::ConfirmCodes(const std::string& requestId, const CodeRequest& owner,
                                                          Attempts& attempts, const std::vector<std::string>& given,
                                                          const CodeRules& rules, std::optional<Reply>& failure)
{
    const auto it = m_codeRequests.find(requestId);
    if (it == m_codeRequests.end() || it->second.operation != owner.operation || it->second.userKey != owner.userKey
        || it->second.credentialId != owner.credentialId || it->second.expires <= Now()) {
        failure = ErrorReply(rules.unknownRequest, "The request is unknown or has expired");
        return nullptr;
    }
    if ((failure = Locked(attempts, rules.lockCode)))
        return nullptr;
    const auto& codes = it->second.codes;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // A contact that had no address got no code and needs none.
        if (!codes[i].empty() && (i >= given.size() || given[i] != codes[i])) {
            failure = WrongAttempt(attempts, rules.wrongCode, rules.lockCode, "Wrong one-time code");
            return nullptr;
        }
    }
    attempts.failures = 0;
    return &it->second;
}

// Purges first so expired entries do not pile up in m_tokens; lifetime is read once, so the stored
// expiry and expiresIn agree.
value SigningService::AccessTokenReply(Token::Kind kind, const std::string& userKey, const std::string& refreshToken)
{
    PurgeExpired();
    const std::string access = RandomToken();
    const int lifetime = m_data.settings.accessTokenLifetime;
    m_tokens[access] = Token{kind, userKey, refreshToken, Now() + lifetime};
    value v = value::object();
    v["error"] = value::number(error::kOk);
    v["accessToken"] = value::string(access);
    v["tokenType"] = value::string("Bearer");
    v["expiresIn"] = value::number(lifetime);
    return v;
}

value SigningService::StateJson() const
{
    std::lock_guard lock(m_mutex);
    return StateJsonLocked(nullptr);
}

// The caller holds m_mutex. Only ready certificates are written; pending, if given, receives how
// many are still being issued, which SaveIfChanged keeps in m_certificatesPending.
value SigningService::StateJsonLocked(std::size_t* pending) const
{
    value certificates = value::object();
    std::size_t notReady = 0;
    for (const auto& user : m_data.users) {
        for (const auto& c : user.credentials) {
            // One still being issued is saved once it is ready (see ExpiryLoop); one whose
            // issuing failed is issued again by the next run.
            if (!c.certificate.valid())
                continue;
            if (c.certificate.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                ++notReady;
                continue;
            }
            // A certificate whose issuing threw is left out of the saved set.
            try {
                certificates[c.id] = value::string(Base64Encode(c.Certificate().der));
            } catch (const std::exception&) {
            }
        }
    }
    if (pending)
        *pending = notReady;
    value tokens = value::array();
    std::size_t i = 0;
    for (const auto& [text, token] : m_tokens) {
        value t = value::object();
        t["token"] = value::string(text);
        t["kind"] = value::string(TokenKindName(static_cast<int>(token.kind)));
        t["user"] = value::string(token.userKey);
        t["refreshToken"] = value::string(token.refreshToken);
        t["expires"] = value::number(static_cast<int64_t>(token.expires));
        tokens[i++] = t;
    }
    value v = value::object();
    v["origin"] = value::string(m_origin);
    v["data"] = DataSetToJson(m_data);
    v["certificates"] = certificates;
    v["tokens"] = tokens;
    return v;
}

// Each entry needs all five fields with the right types and a known kind; others are skipped, as
// are tokens already expired. A token text already present is overwritten.
void SigningService::RestoreTokens(const value& tokens)
{
    if (!tokens.is_array())
        return;
    std::lock_guard lock(m_mutex);
    const std::time_t now = Now();
    for (const auto& t : tokens.as_array()) {
        if (!t.is_object() || !t.has_string_field("token") || !t.has_string_field("kind") || !t.has_string_field("user")
            || !t.has_string_field("refreshToken") || !t.has_number_field("expires")
            || !t.at("expires").as_number().is_int64()) {
            continue;
        }
        Token token;
        const std::string& kind = t.at("kind").as_string();
        if (kind == "access") {
            token.kind = Token::Kind::Access;
        } else if (kind == "refresh") {
            token.kind = Token::Kind::Refresh;
        } else if (kind == "relyingParty") {
            token.kind = Token::Kind::RelyingParty;
        } else {
            continue;
        }
        token.userKey = t.at("user").as_string();
        token.refreshToken = t.at("refreshToken").as_string();
        token.expires = static_cast<std::time_t>(t.at("expires").as_number().to_int64());
        if (token.expires != 0 && token.expires <= now)
            continue;
        m_tokens[t.at("token").as_string()] = std::move(token);
    }
}

// Clearing m_saved forces the next SaveIfChanged to write, even if its text matches an earlier
// save.
void SigningService::PersistTo(std::function<void(const std::string&)> save, std::string origin)
{
    std::lock_guard lock(m_mutex);
    m_save = std::move(save);
    m_origin = std::move(origin);
    m_saved.clear();
    SaveIfChanged();
}

// The caller holds m_mutex. Without a save callback nothing happens; otherwise the whole state is
// serialised each time and written only when it differs from the last text written.
void SigningService::SaveIfChanged()
{
    if (!m_save)
        return;
    std::size_t pending = 0;
    const value state = StateJsonLocked(&pending);
    m_certificatesPending = pending > 0;
    std::string text = state.serialize();
    if (text == m_saved)
        return;
    m_save(text);
    m_saved = std::move(text);
}

// Lists delivered codes oldest first, at most kDeliveredCodesKept of them.
value SigningService::OneTimeCodes() const
{
    std::lock_guard lock(m_mutex);
    value list = value::array();
    std::size_t i = 0;
    for (const auto& d : m_deliveredCodes) {
        value v = value::object();
        v["operation"] = value::string(d.operation);
        v["requestID"] = value::string(d.requestId);
        v["destination"] = value::string(d.destination);
        v["code"] = value::string(d.code);
        list[i++] = v;
    }
    return list;
}

}  // namespace localservice
