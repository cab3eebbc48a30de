// The HTTP(S) side of the local service: one listener on a loopback port that serves the
// protocol under /rssp/v1/, the identity provider under /idp/ and the control interface under
// /control/, keeps the log of received requests and plays scripted replies.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <cpprest/http_listener.h>

#include "localservice/HttpExchange.h"
#include "localservice/RelyingParty.h"
#include "localservice/ServiceData.h"
#include "localservice/SigningService.h"
#include "localservice/TestPki.h"

namespace localservice {

struct ServerOptions {
    int port = 0;  // 0: a free port is chosen
    bool https = false;
    // A service with a data folder: the certificates (credential id -> DER) and tokens an
    // earlier run saved, and where the state goes from now on (SigningService::PersistTo).
    std::map<std::string, std::string> savedCertificates;
    web::json::value savedTokens;
    std::function<void(const std::string&)> saveState;
    std::string stateOrigin;
};

class LocalServer {
public:
    // Opens the listener (throws std::runtime_error when it cannot), then loads the data.
    LocalServer(std::shared_ptr<const TestPki> pki, const RelyingParty& relyingParty, DataSet data,
                ServerOptions options);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    const std::string& BaseUrl() const { return m_baseUrl; }

private:
    struct ScriptedReply {
        std::optional<int> status;  // none: the real reply, after the delay
        std::string contentType;
        std::string body;
        std::size_t bodyBytes = 0;  // > 0: a body of that many bytes (for replies too large to script)
        std::vector<std::pair<std::string, std::string>> headers;  // sent besides the content type
        int delayMs = 0;
        bool hold = false;  // answered only once the control interface releases it
    };

    void OnRequest(const web::http::http_request& request);
    void Dispatch(const web::http::http_request& request, const HttpExchange& exchange);
    Reply Control(const HttpExchange& exchange);
    Reply QueueScript(const web::json::value& entries);
    void Send(const web::http::http_request& request, Reply reply);

    // Replies handed to the listener and not sent yet. Shared with their completions, which can
    // come after this object is gone: a reply given once the listener is closed never completes.
    struct Sending {
        std::mutex mutex;
        std::condition_variable done;
        int count = 0;
    };

    std::shared_ptr<const TestPki> m_pki;
    std::unique_ptr<SigningService> m_service;
    std::unique_ptr<web::http::experimental::listener::http_listener> m_listener;
    std::string m_baseUrl;
    std::shared_ptr<Sending> m_sending = std::make_shared<Sending>();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_inFlight = 0;                                         // handlers running; the destructor waits for them
    int m_dispatching = 0;                                      // of those, the ones past their body (in Dispatch)
    std::map<std::string, std::deque<ScriptedReply>> m_script;  // by operation
    std::condition_variable m_released;
    unsigned long m_releases = 0;  // counts the releases of held replies
    bool m_stopping = false;
    std::deque<web::json::value> m_received;
};

}  // namespace localservice
