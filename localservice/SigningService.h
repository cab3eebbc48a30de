// The signing service itself: the protocol operations under /rssp/v1/, the identity provider of
// the single sign-on under /idp/, and the state they share. Thread-safe: every entry point takes
// the one lock; replies of held requests (the app approval) are sent outside it.
#pragma once

#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <cpprest/json.h>

#include "localservice/AuthorizationHeader.h"
#include "localservice/HttpExchange.h"
#include "localservice/RelyingParty.h"
#include "localservice/ServiceData.h"
#include "localservice/TestPki.h"

namespace localservice {

inline constexpr const char* kProfile = "rssp-119.432-v2.0";

class SigningService {
public:
    // baseUrl: "http://127.0.0.1:port", used for the identity provider's addresses.
    SigningService(std::shared_ptr<const TestPki> pki, RelyingParty relyingParty, std::string baseUrl);
    ~SigningService();  // answers the approvals still held, as AnswerHeldApprovals does
    SigningService(const SigningService&) = delete;
    SigningService& operator=(const SigningService&) = delete;

    // Replaces users, credentials and settings; issues a certificate per credential (or takes
    // the one given for its identifier, DER, when the intermediate issued it); drops tokens,
    // pending requests and approvals (pending approvals are answered as refused).
    void LoadData(DataSet data, const std::map<std::string, std::string>& knownCertificates = {});
    // Answers every approval still waiting with "shutting down", while their replies can still go out.
    void AnswerHeldApprovals();
    web::json::value DataJson() const;
    void ChangeSettings(const web::json::value& changes);

    // What a service with a data folder keeps from one run to the next: {"origin", "data",
    // "certificates": {credential id: base64 DER}, "tokens": [...]}. `origin` names where the
    // data came from (the data file's digest), so that a changed file starts its data anew.
    web::json::value StateJson() const;
    // The tokens of StateJson's "tokens" that have not expired; entries of another form are skipped.
    void RestoreTokens(const web::json::value& tokens);
    // From now on, `save` gets the state's text whenever it has changed (at once, then after
    // each operation that changed it), under the service's lock.
    void PersistTo(std::function<void(const std::string&)> save, std::string origin);

    const RelyingParty& GetRelyingParty() const { return m_relyingParty; }

    // The result codes of one family of confirm steps with one-time codes.
    struct CodeRules {
        int unknownRequest;
        int wrongCode;
        int lockCode;
    };

    // operation: the path after "/rssp/v1/", for example "auth/login".
    void HandleOperation(const std::string& operation, const HttpExchange& request, Responder respond);
    // path: "/idp/authorize" or "/idp/token".
    Reply HandleIdentityProvider(const HttpExchange& request);

    // Control side.
    web::json::value OneTimeCodes() const;  // delivered codes, oldest first
    web::json::value PendingApprovals() const;
    // Accepts or refuses the approval with that id, or the oldest one; false when none waits.
    bool DecideApproval(const std::string& id, bool accept);

private:
    struct Token {
        enum class Kind {
            Access,
            Refresh,
            RelyingParty
        } kind;
        std::string userKey;       // empty for the relying party's token
        std::string refreshToken;  // for access tokens: the refresh token they came from
        std::time_t expires = 0;   // 0: no expiry
    };
    struct CodeRequest {
        std::string operation;
        std::string userKey;
        std::string credentialId;
        std::vector<std::string> codes;  // one, or two: [old contact, new contact]
        std::string newValue;
        std::time_t expires = 0;
    };
    struct DeliveredCode {
        std::string operation, requestId, destination, code;
    };
    struct SsoSession {
        std::string userKey, verifier, challenge;
        std::time_t expires = 0;
    };
    struct AuthorizationCode {
        std::string userKey, state, redirectUri, codeChallenge, codeChallengeMethod;
        std::time_t expires = 0;
        bool exchangedAtTokenEndpoint = false;
        bool usedAtService = false;
    };
    struct PendingApproval {
        std::string id;
        std::string userKey;
        bool viaSso = false;
        web::json::value notification;
        std::string verificationCode;
        std::chrono::steady_clock::time_point created;
        std::chrono::steady_clock::time_point expires;
        Responder respond;
    };
    using Body = web::json::value;

    // Operations; each returns its reply, except the approvals, which may hold the responder.
    Reply PreLogin(const HttpExchange& request, const Body& body, bool withSso);
    // Empty when the request is held for the app approval (the responder has been taken).
    std::optional<Reply> Login(const HttpExchange& request, const Body& body, Responder& respond);
    std::optional<Reply> LoginSso(const HttpExchange& request, const Body& body, Responder& respond);
    Reply Revoke(const HttpExchange& request, const Body& body);
    Reply ChangePassword(const HttpExchange& request, const Body& body);
    Reply ResetPassword(const HttpExchange& request, const Body& body);
    Reply ChangeOwnerEmail(const HttpExchange& request, const Body& body);
    Reply ListCredentials(const HttpExchange& request, const Body& body);
    Reply CredentialInfo(const HttpExchange& request, const Body& body);
    Reply ChangePassphrase(const HttpExchange& request, const Body& body);
    Reply ResetPassphrase(const HttpExchange& request, const Body& body);
    Reply ChangeCredentialContact(const HttpExchange& request, const Body& body, bool phone);
    Reply Authorize(const HttpExchange& request);
    Reply TokenEndpoint(const HttpExchange& request);

    // Shared steps (called with the lock held).
    std::optional<Reply> CheckChannel(const AuthorizationForms& forms, const Body& body) const;
    User* FindUser(const std::string& userType, const std::string& name);
    User* FindUserByKey(const std::string& key);
    // The user of a valid access token, or the error reply to give.
    User* UserFromBearer(const AuthorizationForms& forms, std::optional<Reply>& failure);
    std::pair<User*, Credential*> FindCredential(User& user, const Body& body, std::optional<Reply>& failure);
    web::json::value SignInReply(const User& user);
    std::optional<Reply> Locked(const Attempts& attempts, int lockCode) const;
    Reply WrongAttempt(Attempts& attempts, int wrongCode, int lockCode, const std::string& description);
    // Records the request, sends a code to each address (none to an empty one) and answers with
    // the request's "responseID".
    Reply SendCodes(CodeRequest request, const std::vector<std::string>& destinations);
    // For a confirm step: the pending request it names when that request is of this operation
    // and owner, has not expired, and the given codes match (a mismatch counts as a wrong
    // attempt). Otherwise null, with the reply to give in `failure`.
    CodeRequest* ConfirmCodes(const std::string& requestId, const CodeRequest& owner, Attempts& attempts,
                              const std::vector<std::string>& given, const CodeRules& rules,
                              std::optional<Reply>& failure);
    // A new access token (of the user, or of the relying party when userKey is empty).
    web::json::value AccessTokenReply(Token::Kind kind, const std::string& userKey, const std::string& refreshToken);
    void HoldApproval(const User& user, bool viaSso, const Body& notification, Responder& respond);
    void IssueCertificates(DataSet& data, const std::map<std::string, std::string>& known) const;
    web::json::value StateJsonLocked(std::size_t* pendingCertificates) const;
    void SaveIfChanged();  // with the lock held
    std::time_t Now() const;
    void PurgeExpired();  // expired access tokens and one-time-code requests
    void ExpiryLoop();

    static std::string UserKey(const User& user);

    const std::shared_ptr<const TestPki> m_pki;
    const RelyingParty m_relyingParty;
    const std::string m_baseUrl;

    mutable std::mutex m_mutex;
    DataSet m_data;
    std::map<std::string, Token> m_tokens;
    std::map<std::string, CodeRequest> m_codeRequests;
    std::vector<DeliveredCode> m_deliveredCodes;
    std::map<std::string, SsoSession> m_ssoSessions;  // by state
    std::map<std::string, AuthorizationCode> m_authorizationCodes;
    std::map<std::string, std::string> m_idpTokens;  // identity provider's access token -> user key
    std::vector<PendingApproval> m_approvals;

    std::function<void(const std::string&)> m_save;
    std::string m_origin;
    std::string m_saved;                 // the text last given to m_save
    bool m_certificatesPending = false;  // a certificate was still being issued at the last save

    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_expiryThread;
};

}  // namespace localservice
