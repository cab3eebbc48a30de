// auth/*: pre-login and two-factor query, the four kinds of auth/login, auth/loginSSO, the
// app approval that holds a sign-in open, and auth/revoke.
#include <chrono>

#include <openssl/sha.h>

#include "localservice/Base64Text.h"
#include "localservice/BodyFields.h"
#include "localservice/SigningService.h"

namespace localservice {

using web::json::value;

namespace {

// Returns the 32 raw digest bytes as a string, not hex.
std::string Sha256(std::string_view data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// The members every sign-in body carries besides "lang" and "profile".
void RequireLoginMembers(const value& body)
{
    // clientInfo must be present. It may be null or an object holding only iccid, imei or macAddr,
    // each a non-empty string; e.g. {"imei": ""} is rejected.
    if (!body.has_field("clientInfo"))
        throw BadRequest("Missing member \"clientInfo\"");
    const value& info = body.at("clientInfo");
    if (!info.is_null()) {
        if (!info.is_object() || info.size() == 0)
            throw BadRequest("\"clientInfo\" must be null or a non-empty object");
        for (const auto& [key, member] : info.as_object()) {
            if (key != "iccid" && key != "imei" && key != "macAddr")
                throw BadRequest("Unknown clientInfo member " + key);
            if (!member.is_string() || member.as_string().empty())
                throw BadRequest("Empty clientInfo member " + key);
        }
    }
    RequireString(body, "relyingParty");
    RequireBool(body, "rememberMe");
}

// The digest length in bytes each accepted OID requires. Any other OID gives 0, which
// RequireNotification rejects.
std::size_t DigestLength(const std::string& oid)
{
    if (oid == "1.3.14.3.2.26")
        return 20;
    if (oid == "2.16.840.1.101.3.4.2.1")
        return 32;
    if (oid == "2.16.840.1.101.3.4.2.2")
        return 48;
    if (oid == "2.16.840.1.101.3.4.2.3")
        return 64;
    return 0;
}

// The code the app shows beside the request: SHA-256 of the digest, bytes 0, 1, 30 and 31.
std::string VerificationCode(const std::string& digest)
{
    // 32 digest bytes give 64 hex characters, so characters 0–3 are bytes 0 and 1 and characters
    // 60–63 are bytes 30 and 31. For example, a hash beginning AB12 and ending CD34 gives
    // "AB12-CD34".
    const std::string hash = HexUpper(Sha256(digest));
    return hash.substr(0, 4) + "-" + hash.substr(60, 4);
}

const value& RequireNotification(const value& body)
{
    // Checks every member HoldApproval later reads: a decodable hashes value of the OID's length
    // and a positive validityPeriod. HoldApproval relies on these checks.
    const value& n = body.at("wenmoNotification");
    if (!n.is_object())
        throw BadRequest("\"wenmoNotification\" must be an object");
    const std::string& oid = RequireString(n, "hashAlgorithmOID");
    const auto digest = Base64Decode(RequireString(n, "hashes"));
    if (DigestLength(oid) == 0)
        throw BadRequest("Unknown hashAlgorithmOID");
    if (!digest || digest->size() != DigestLength(oid))
        throw BadRequest("\"hashes\" does not fit hashAlgorithmOID");
    for (const char* key : {"message", "messageCaption", "notificationMessage", "rpName", "scaIdentity"}) {
        RequireString(n, key);
    }
    if (RequireInt(n, "validityPeriod") <= 0)
        throw BadRequest("\"validityPeriod\" must be positive");
    RequireBool(n, "vcEnabled");
    return n;
}

}  // namespace

Reply SigningService::PreLogin(const HttpExchange& request, const Body& body, bool withSso)
{
    const AuthorizationForms forms = ParseAuthorization(request.Header("Authorization"));
    const std::string& name = RequireString(body, "user");
    const std::string& userType = RequireString(body, "userType");
    // ssoInfo counts only on the single sign-on variant; otherwise the pre-login never opens an
    // SSO session.
    const bool ssoInfo = withSso && OptionalBool(body, "ssoInfo", false);
    if (auto failure = CheckChannel(forms, body))
        return *failure;
    User* user = FindUser(userType, name);
    if (!user)
        return ErrorReply(error::kUnknownUser, "Unknown user");
    if (auto locked = Locked(user->passwordAttempts, error::kAccountLocked))
        return *locked;

    value v = value::object();
    v["error"] = value::number(error::kOk);
    // On the SSO variant the two-factor method is shown only to accounts with methodInPreLogin.
    if (!user->twoFactorMethod.empty() && (!withSso || user->methodInPreLogin)) {
        v["twoFactorMethod"] = value::string(user->twoFactorMethod);
    }
    if (withSso)
        v["ssoEnabled"] = value::boolean(ssoInfo && user->sso);
    if (ssoInfo && user->sso) {
        const std::time_t now = Now();
        // Expired SSO sessions are pruned on each SSO pre-login, before a new one is added.
        std::erase_if(m_ssoSessions, [now](const auto& s) { return s.second.expires <= now; });
        SsoSession session;
        session.userKey = UserKey(*user);
        session.verifier = RandomToken(32);
        // The challenge is the base64url SHA-256 of the verifier, matching the "S256" method
        // announced below; LoginSso later compares the code's challenge with it.
        session.challenge = Base64UrlEncode(Sha256(session.verifier));
        // The session lasts 600 units of Now() past the pre-login.
        session.expires = now + 600;
        const auto& s = m_data.settings;
        // A configured ssoState is reused for every pre-login; otherwise each gets a random one.
        const std::string state = s.ssoState.empty() ? RandomToken(16) : s.ssoState;
        value sso = value::object();
        sso["authUrl"] = value::string(m_baseUrl + "/idp/authorize");
        sso["tokenUrl"] = value::string(m_baseUrl + "/idp/token");
        sso["clientId"] = value::string(s.ssoClientId);
        sso["clientSecret"] = value::string(s.ssoClientSecret);
        sso["redirectUri"] = value::string(s.ssoRedirectUri);
        sso["directEnabled"] = value::string("false");
        sso["accessType"] = value::string("online");
        sso["accountId"] = value::string(user->name);
        v["sso"] = sso;
        v["scope"] = value::string(s.ssoScope);
        v["state"] = value::string(state);
        v["codeChallenge"] = value::string(session.challenge);
        v["codeChallengeMethod"] = value::string("S256");
        // Sessions are keyed by state, so with a fixed ssoState a later pre-login replaces the
        // earlier session.
        m_ssoSessions[state] = std::move(session);
    }
    return Reply::Json(v);
}

// The Authorization forms choose the mode. A bearer alone renews from a refresh token; a channel
// without Basic gets a relying-party token; Basic credentials sign a user in. Any other bearer
// combination is a bad request. Returns no reply when an app approval holds the request open.
std::optional<Reply> SigningService::Login(const HttpExchange& request, const Body& body, Responder& respond)
{
    const AuthorizationForms forms = ParseAuthorization(request.Header("Authorization"));
    RequireLoginMembers(body);

    // Renewal: the refresh token alone.
    if (forms.bearer && !forms.channel && !forms.basic) {
        if (body.has_field("wenmoNotification"))
            throw BadRequest("A renewal carries no approval");
        // A renewal is accepted only for the configured relying party's code.
        if (body.at("relyingParty").as_string() != m_relyingParty.Credentials().code) {
            return ErrorReply(error::kRelyingPartyRejected, "Unknown relying party");
        }
        const auto it = m_tokens.find(*forms.bearer);
        if (it == m_tokens.end() || it->second.kind != Token::Kind::Refresh || !FindUserByKey(it->second.userKey)) {
            return ErrorReply(error::kInvalidToken, "The refresh token is not valid");
        }
        // Copies: the purge inside may reorganise the token table.
        const std::string userKey = it->second.userKey, refresh = it->first;
        return Reply::Json(AccessTokenReply(Token::Kind::Access, userKey, refresh));
    }
    if (forms.bearer)
        throw BadRequest("A sign-in carries no bearer token");
    if (auto failure = CheckChannel(forms, body))
        return *failure;

    // The relying party alone (before a password reset): a token for the relying party.
    if (!forms.basic) {
        if (body.has_field("wenmoNotification"))
            throw BadRequest("An approval needs the user's credentials");
        return Reply::Json(AccessTokenReply(Token::Kind::RelyingParty, {}, {}));
    }

    const auto credentials = DecodeBasic(*forms.basic);
    if (!credentials)
        throw BadRequest("Malformed Basic credentials");
    User* user = FindUser(credentials->userType, credentials->user);
    if (!user)
        return ErrorReply(error::kUnknownUser, "Unknown user");
    if (auto locked = Locked(user->passwordAttempts, error::kAccountLocked))
        return *locked;
    const bool approval = body.has_field("wenmoNotification");

    // An empty password is accepted only together with an app approval on an account whose method
    // is "NONE"; it neither counts as a failure nor clears earlier ones.
    if (credentials->password.empty() && approval && user->twoFactorMethod == "NONE") {
        // The password-less approval: the app approval stands in for the password.
    } else if (credentials->password != user->password) {
        return WrongAttempt(user->passwordAttempts, error::kWrongPassword, error::kAccountLocked,
                            "Wrong user name or password");
    } else {
        user->passwordAttempts.failures = 0;
    }
    if (approval) {
        HoldApproval(*user, false, RequireNotification(body), respond);
        return std::nullopt;
    }
    // An account using the Wenmo method cannot sign in without the approval member.
    if (user->twoFactorMethod == "Wenmo") {
        return ErrorReply(error::kSecondFactorRequired, "This account signs in with the Wenmo app approval");
    }
    return Reply::Json(SignInReply(*user));
}

// A request has either a code or a token. The code must be unused and unexpired, carry the same
// state and redirect address, and match the pre-login session's user and S256 challenge. The token
// must be a known identity-provider token of type bearer.
std::optional<Reply> SigningService::LoginSso(const HttpExchange& request, const Body& body, Responder& respond)
{
    const AuthorizationForms forms = ParseAuthorization(request.Header("Authorization"));
    RequireLoginMembers(body);
    const std::string& redirectUri = RequireString(body, "redirectUri");
    const std::string& state = RequireString(body, "state");
    const std::string code = OptionalString(body, "code");
    if (forms.bearer || forms.basic)
        throw BadRequest("A single sign-on carries the channel value only");
    if (auto failure = CheckChannel(forms, body))
        return *failure;

    std::string userKey;
    const std::time_t now = Now();
    if (!code.empty()) {
        if (body.has_field("token") || body.has_field("tokenType"))
            throw BadRequest("Either a code or a token");
        const auto it = m_authorizationCodes.find(code);
        if (it == m_authorizationCodes.end() || it->second.usedAtService || it->second.expires <= now) {
            return ErrorReply(error::kSsoCodeRejected, "The single sign-on code is not valid");
        }
        AuthorizationCode& issued = it->second;
        if (issued.state != state)
            return ErrorReply(error::kSsoCodeRejected, "The single sign-on state does not match");
        if (issued.redirectUri != redirectUri) {
            return ErrorReply(error::kSsoCodeRejected, "The redirect address does not match");
        }
        // The service keeps the verifier of the challenge it gave at pre-login.
        const auto session = m_ssoSessions.find(issued.state);
        if (session == m_ssoSessions.end() || session->second.userKey != issued.userKey
            || issued.codeChallengeMethod != "S256" || issued.codeChallenge != session->second.challenge) {
            return ErrorReply(error::kSsoCodeRejected, "The code challenge does not match");
        }
        // Marking the code used and erasing the session make a second sign-in with the same code
        // fail.
        issued.usedAtService = true;
        userKey = issued.userKey;
        m_ssoSessions.erase(session);
    } else {
        const std::string& token = RequireString(body, "token");
        const std::string& tokenType = RequireString(body, "tokenType");
        const auto it = m_idpTokens.find(token);
        if ((tokenType != "bearer" && tokenType != "Bearer") || it == m_idpTokens.end()) {
            return ErrorReply(error::kSsoCodeRejected, "The single sign-on token is not valid");
        }
        userKey = it->second;
    }
    User* user = FindUserByKey(userKey);
    if (!user || !user->sso)
        return ErrorReply(error::kSsoCodeRejected, "The account does not use single sign-on");
    if (auto locked = Locked(user->passwordAttempts, error::kAccountLocked))
        return *locked;
    if (body.has_field("wenmoNotification")) {
        HoldApproval(*user, true, RequireNotification(body), respond);
        return std::nullopt;
    }
    return Reply::Json(SignInReply(*user));
}

Reply SigningService::Revoke(const HttpExchange& request, const Body& body)
{
    std::optional<Reply> failure;
    User* user = UserFromBearer(ParseAuthorization(request.Header("Authorization")), failure);
    if (!user)
        return *failure;
    const std::string& token = RequireString(body, "token");
    // tokenType 0 revokes an access token and 1 a refresh token. A kind that does not match the
    // token, or a token of another user, leaves it in place yet still answers OK.
    const int tokenType = RequireInt(body, "tokenType");
    if (tokenType != 0 && tokenType != 1)
        throw BadRequest("Unsupported tokenType");
    const auto it = m_tokens.find(token);
    // An unknown token counts as revoked already.
    if (it != m_tokens.end() && it->second.userKey == UserKey(*user)) {
        if (tokenType == 1 && it->second.kind == Token::Kind::Refresh) {
            // Revoking a refresh token also removes every token that names it as its refreshToken,
            // then the refresh token itself.
            std::erase_if(m_tokens, [&](const auto& t) { return t.second.refreshToken == token; });
            m_tokens.erase(token);
        } else if (tokenType == 0 && it->second.kind == Token::Kind::Access) {
            m_tokens.erase(it);
        }
    }
    return OkReply();
}

void SigningService::HoldApproval(const User& user, bool viaSso, const Body& notification, Responder& respond)
{
    PendingApproval a;
    a.id = RandomToken(9);
    a.userKey = UserKey(user);
    a.viaSso = viaSso;
    a.notification = notification;
    // Dereferenced without a check because RequireNotification has already decoded these hashes.
    a.verificationCode = VerificationCode(*Base64Decode(notification.at("hashes").as_string()));
    a.created = std::chrono::steady_clock::now();
    // The approval expires validityPeriod seconds after creation; e.g. 120 gives two minutes on
    // the steady clock.
    a.expires = a.created + std::chrono::seconds(notification.at("validityPeriod").as_integer());
    a.respond = std::move(respond);
    // One approval per user at a time: a new request replaces an earlier one that still waits
    // (its client may have given up; nothing tells the service so).
    std::vector<PendingApproval> replaced;
    for (auto it = m_approvals.begin(); it != m_approvals.end();) {
        if (it->userKey == a.userKey) {
            replaced.push_back(std::move(*it));
            it = m_approvals.erase(it);
        } else {
            ++it;
        }
    }
    m_approvals.push_back(std::move(a));
    // Wakes ExpiryLoop so that it checks the new approval at once.
    m_wake.notify_all();
    // The replaced requests are answered with kApprovalExpired.
    for (auto& old : replaced) {
        // Answering only sends: safe under the lock.
        old.respond(ErrorReply(error::kApprovalExpired, "A newer approval request replaced this one"));
    }
}

// userKey holds the user type and the user name separated by a newline; they are split back into
// two members here.
value SigningService::PendingApprovals() const
{
    std::lock_guard lock(m_mutex);
    value list = value::array();
    std::size_t i = 0;
    for (const auto& a : m_approvals) {
        value v = value::object();
        v["id"] = value::string(a.id);
        const auto newline = a.userKey.find('\n');
        v["userType"] = value::string(a.userKey.substr(0, newline));
        v["user"] = value::string(a.userKey.substr(newline + 1));
        v["viaSso"] = value::boolean(a.viaSso);
        v["verificationCode"] = value::string(a.verificationCode);
        v["wenmoNotification"] = a.notification;
        list[i++] = v;
    }
    return list;
}

// An empty id picks the first pending approval. The request is answered with a sign-in only when
// it is accepted and the user still exists, and with kApprovalRefused otherwise. The responder
// runs after the lock is released.
bool SigningService::DecideApproval(const std::string& id, bool accept)
{
    Responder respond;
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_approvals.begin();
        if (!id.empty()) {
            it = std::find_if(m_approvals.begin(), m_approvals.end(), [&](const auto& a) { return a.id == id; });
        }
        if (it == m_approvals.end())
            return false;
        const User* user = FindUserByKey(it->userKey);
        if (accept && user) {
            reply = Reply::Json(SignInReply(*user));
        } else {
            reply = ErrorReply(error::kApprovalRefused, "The user declined the sign-in in the Wenmo app");
        }
        respond = std::move(it->respond);
        m_approvals.erase(it);
        SaveIfChanged();
    }
    respond(std::move(reply));
    return true;
}

// Every 20 ms, or when woken, the loop settles due approvals. When approvalAutoAcceptMs is 0 or
// more, a request still pending that long after creation is accepted for an existing user. For
// example, 1500 accepts it after about 1.5 s, before a 120 s expiry. A negative value leaves only
// expiry. Responders run with the mutex released, and the mutex is taken again before the next
// check.
void SigningService::ExpiryLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, std::chrono::milliseconds(20));
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::pair<Responder, Reply>> due;
        const int autoAcceptMs = m_data.settings.approvalAutoAcceptMs;
        for (auto it = m_approvals.begin(); it != m_approvals.end();) {
            const User* user = FindUserByKey(it->userKey);
            if (autoAcceptMs >= 0 && now >= it->created + std::chrono::milliseconds(autoAcceptMs) && user) {
                due.emplace_back(std::move(it->respond), Reply::Json(SignInReply(*user)));
            } else if (now >= it->expires) {
                due.emplace_back(std::move(it->respond),
                                 ErrorReply(error::kApprovalExpired, "Nobody answered the approval request in time"));
            } else {
                ++it;
                continue;
            }
            it = m_approvals.erase(it);
        }
        // Tokens of approvals accepted here, and certificates issued since the last save.
        if (!due.empty() || m_certificatesPending)
            SaveIfChanged();
        if (!due.empty()) {
            lock.unlock();
            for (auto& [respond, reply] : due)
                respond(std::move(reply));
            lock.lock();
        }
    }
}

}  // namespace localservice
