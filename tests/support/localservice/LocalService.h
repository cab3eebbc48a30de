// RAII handle of the local signing service for tests: starts the built kestrum-localservice as
// a child process on a free loopback port, waits until it answers, and stops it when destroyed.
// Its control interface is wrapped by the member functions below.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <cpprest/json.h>

namespace kestrum::test {

// The relying party's channel credentials as the service accepts them; the member names are
// those of the client's settings (channel_code, channel_username, ...).
struct RelyingPartyCredentials {
    std::string code;          // channel_code
    std::string username;      // channel_username
    std::string userPassword;  // channel_userpw
    std::string signature;     // channel_sig
    std::string p12Base64;     // channel_p12_data
    std::string p12Password;   // channel_p12_pw
};

struct ScriptedReply {
    std::string operation;            // "auth/login", "credentials/list", ... or "idp/token"
    std::optional<int> status = 200;  // std::nullopt: the real reply, after the delay
    std::string contentType = "application/json";
    std::string body{};  // sent as it stands
    int delayMs = 0;
    bool hold = false;                             // answered only after ReleaseHeldReplies()
    std::map<std::string, std::string> headers{};  // sent besides the content type ("Location", ...)
    std::size_t bodyBytes = 0;                     // > 0: a body of that many blanks in place of `body`
};

struct ReceivedRequest {
    std::string method;
    std::string path;  // for example "/rssp/v1/auth/login"
    std::string query;
    std::map<std::string, std::string> headers;  // names as received
    std::string body;                            // raw

    std::string Header(const std::string& name) const;  // without regard to case; empty if absent
    web::json::value Json() const;                      // the body parsed (null if not JSON)
};

struct OneTimeCode {
    std::string operation, requestID, destination, code;
};

struct PendingApproval {
    std::string id, user, userType, verificationCode;
    bool viaSso = false;
    web::json::value notification;  // the request's "wenmoNotification"
};

class LocalService {
public:
    struct Options {
        bool https = false;
        // Data loaded at start; empty: no users. Defaults to the demo data of the source tree.
        std::filesystem::path dataFile = DemoDataFile();
        std::vector<std::string> extraArguments;
        int port = 0;  // 0: a free one
    };

    LocalService();
    explicit LocalService(Options options);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Stops the service and starts it again with the same options, on the same port when it is
    // still free, as a restart of the machine's service would.
    void Restart();

    static std::filesystem::path DemoDataFile();
    // The demo data as the service reads it.
    static web::json::value DemoData();
    static std::filesystem::path Executable();

    // "http://127.0.0.1:<port>" (https with Options::https).
    const std::string& BaseUrl() const { return m_baseUrl; }
    // The address the client's settings take as service_url: BaseUrl() + "/rssp/v1/".
    std::string ServiceUrl() const { return m_baseUrl + "/rssp/v1/"; }
    const RelyingPartyCredentials& RelyingParty() const { return m_relyingParty; }
    pid_t ProcessId() const { return m_pid; }
    // PEM of the root certificate that issued the HTTPS certificate (and the credentials'), and
    // the file holding it (for SSL_CERT_FILE or a client's verify file).
    std::string TlsRootPem() const;
    const std::filesystem::path& TlsRootFile() const { return m_tlsRootFile; }

    void LoadData(const web::json::value& data);
    web::json::value Data() const;
    void ChangeSettings(const web::json::value& settings);

    void QueueReply(const ScriptedReply& reply);
    void ClearScript();
    // Lets every reply held so far go.
    void ReleaseHeldReplies();

    std::vector<ReceivedRequest> Requests() const;
    void ClearRequests();
    // Requests that reached one operation path, such as "auth/login", oldest first.
    std::vector<ReceivedRequest> RequestsTo(const std::string& operation) const;
    // Waits until `count` requests have reached that operation; false when they did not come
    // within the limit of every wait.
    bool WaitForRequestsTo(const std::string& operation, std::size_t count = 1) const;

    std::vector<OneTimeCode> OneTimeCodes() const;
    std::string LastOneTimeCode() const;  // empty when none was sent

    std::vector<PendingApproval> PendingApprovals() const;
    // Waits until an approval is held; false when none came within the limit of every wait.
    bool WaitForPendingApproval() const;
    bool AcceptApproval(const std::string& id = {});
    bool RefuseApproval(const std::string& id = {});

    // Any control request: path below "/control/", for example "settings". Throws on a status
    // other than 200.
    web::json::value Control(const std::string& method, const std::string& path,
                             const web::json::value& body = web::json::value::null()) const;

private:
    void Start(const Options& options);
    bool DecideApproval(const std::string& action, const std::string& id);
    void Stop();

    Options m_options;
    pid_t m_pid = -1;
    std::string m_baseUrl;
    RelyingPartyCredentials m_relyingParty;
    std::filesystem::path m_tlsRootFile;
};

}  // namespace kestrum::test
