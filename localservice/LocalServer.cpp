/*
 * Runs the local service on a loopback port over HTTP or HTTPS and routes each request:
 * "/control/" paths go to a control interface that inspects and steers the service, while
 * "/rssp/v1/" and "/idp/" paths are logged, matched against any scripted reply queued for their
 * operation, and otherwise passed to the SigningService. A request flows from OnRequest (body
 * read) to Dispatch and then Send, and the counters m_inFlight, m_dispatching and m_sending->count
 * each track one of these stages so that the destructor can drain them in order. Scripted replies
 * may be held until a release or delayed, and the server's end cuts both short.
 */
#include "localservice/LocalServer.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace localservice {

using web::http::http_request;
using web::http::http_response;
using web::http::experimental::listener::http_listener;
using web::http::experimental::listener::http_listener_config;
using web::json::value;

namespace {

// The request log keeps the most recent requests only, so that a long run stays bounded.
constexpr std::size_t kReceivedKept = 1000;

// Asks the system for a free loopback port. Another process may take it before the listener
// binds; the caller then tries again.
int FreeLoopbackPort()
{
    // Binding to port 0 lets the system choose a free port, which getsockname reads back; the
    // socket is closed at once, so the port is free only at that moment.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                    && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!ok)
        throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

value ExchangeJson(const HttpExchange& e)
{
    // Header names become object keys, so a name seen twice keeps its last value.
    value headers = value::object();
    for (const auto& [name, v] : e.headers)
        headers[name] = value::string(v);
    value v = value::object();
    v["method"] = value::string(e.method);
    v["path"] = value::string(e.path);
    v["query"] = value::string(e.query);
    v["headers"] = headers;
    v["body"] = value::string(e.body);
    return v;
}

Reply ControlError(int status, const std::string& message)
{
    value v = value::object();
    v["message"] = value::string(message);
    return Reply::Json(v, status);
}

}  // namespace

LocalServer::LocalServer(std::shared_ptr<const TestPki> pki, const RelyingParty& relyingParty, DataSet data,
                         ServerOptions options)
    : m_pki(std::move(pki))
{
    std::shared_ptr<IssuedCertificate> tls;
    if (options.https) {
        EndEntityRequest request;
        request.commonName = "127.0.0.1";
        request.organization = "Kestrum Local Service";
        request.use = CertificateUse::TlsServer;
        request.dnsNames = {"localhost"};
        request.ipAddresses = {"127.0.0.1"};
        tls = std::make_shared<IssuedCertificate>(m_pki->Issue(request));
    }
    // Only a system-chosen port is retried, up to eight times, since a fixed port that fails once
    // would fail again.
    const int attempts = options.port == 0 ? 8 : 1;
    for (int attempt = 0; attempt < attempts && !m_listener; ++attempt) {
        const int port = options.port == 0 ? FreeLoopbackPort() : options.port;
        // The base URL carries the port, so each attempt builds its own configuration, listener
        // and service.
        m_baseUrl = std::string(options.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
        http_listener_config config;
        if (tls) {
            auto pki = m_pki;
            config.set_ssl_context_callback([tls, pki](boost::asio::ssl::context& context) {
                // With SSLv2, SSLv3, TLS 1.0 and 1.1 switched off, TLS 1.2 and later remain.
                context.set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2
                                    | boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1
                                    | boost::asio::ssl::context::no_tlsv1_1);
                SSL_CTX* native = context.native_handle();
                // Certificate, key and the intermediate go out together, so a client that trusts
                // only the root from "/control/tls-root" can build the chain.
                SSL_CTX_use_certificate(native, tls->cert.get());
                SSL_CTX_use_PrivateKey(native, tls->key.get());
                SSL_CTX_add1_chain_cert(native, pki->Intermediate());
            });
        }
        auto service = std::make_unique<SigningService>(m_pki, relyingParty, m_baseUrl);
        auto listener = std::make_unique<http_listener>(web::uri(m_baseUrl), config);
        // The handler captures this, which is why the destructor waits for every handler before
        // the object goes away.
        listener->support([this](const http_request& request) { OnRequest(request); });
        // The service is installed before open so a request arriving at once finds it; a failed
        // attempt's service is replaced by the next attempt's.
        m_service = std::move(service);
        try {
            listener->open().wait();
            m_listener = std::move(listener);
        } catch (const std::exception& e) {
            // Failures before the last attempt are swallowed and the loop tries a fresh port; the
            // last one throws with the address tried.
            if (attempt + 1 == attempts)
                throw std::runtime_error(std::string("cannot listen on ") + m_baseUrl + ": " + e.what());
        }
    }
    // Data, saved tokens and persistence are set up only on the service of the attempt that
    // listened.
    m_service->LoadData(std::move(data), options.savedCertificates);
    m_service->RestoreTokens(options.savedTokens);
    if (options.saveState)
        m_service->PersistTo(std::move(options.saveState), options.stateOrigin);
}

LocalServer::~LocalServer()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the mutex so the wait predicates in Dispatch see it when the
        // notify wakes them.
        m_stopping = true;
    }
    m_released.notify_all();  // held and delayed scripted replies go at once
    // Held approvals and the handlers' replies are answered while the listener still sends
    // replies: a reply handed to a closed listener never completes.
    m_service->AnswerHeldApprovals();
    {
        std::unique_lock lock(m_mutex);
        // Waits until every Dispatch call has returned, so none is still blocked on a script or
        // about to hand over a reply.
        m_idle.wait(lock, [this] { return m_dispatching == 0; });
    }
    {
        // The replies given so far go out before the listener closes; bounded, since a client
        // that stops reading must not hold the end for ever.
        std::unique_lock lock(m_sending->mutex);
        m_sending->done.wait_for(lock, std::chrono::seconds(30), [this] { return m_sending->count == 0; });
    }
    try {
        // Errors from closing are dropped because the object is being destroyed.
        if (m_listener)
            m_listener->close().wait();
    } catch (...) {
        // Closing at exit: nothing left to report to.
    }
    // Every handler uses this object to its end, so none may outlive it: with no wait of theirs
    // left (the listener's close ends the bodies still coming), they end soon.
    std::unique_lock lock(m_mutex);
    // m_inFlight spans the whole continuation, body read included, which m_dispatching does not.
    m_idle.wait(lock, [this] { return m_inFlight == 0; });
    lock.unlock();
    m_service.reset();  // answers approvals still held
}

void LocalServer::OnRequest(const http_request& request)
{
    {
        std::lock_guard lock(m_mutex);
        // Counted before the body is read, so the destructor also waits for requests still
        // receiving their bodies.
        ++m_inFlight;
    }
    request.extract_vector().then([this, request](const pplx::task<std::vector<unsigned char>>& body) {
        // Finished lowers the count on every way out of the continuation, the early 400 return
        // included.
        struct Finished {
            LocalServer* server;
            ~Finished()
            {
                std::lock_guard lock(server->m_mutex);
                if (--server->m_inFlight == 0)
                    server->m_idle.notify_all();
            }
        } finished{this};
        HttpExchange exchange;
        exchange.method = request.method();
        exchange.path = request.request_uri().path();
        exchange.query = request.request_uri().query();
        for (const auto& [name, v] : request.headers())
            exchange.headers.emplace_back(name, v);
        try {
            // get() rethrows a failed body read, which is answered with 400 without dispatching.
            const auto bytes = body.get();
            exchange.body.assign(bytes.begin(), bytes.end());
        } catch (const std::exception&) {
            Send(request, Reply::Text(400, "The request body could not be read"));
            return;
        }
        Dispatch(request, exchange);
    });
}

void LocalServer::Dispatch(const http_request& request, const HttpExchange& exchange)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_dispatching;
    }
    struct Dispatched {
        LocalServer* server;
        ~Dispatched()
        {
            std::lock_guard lock(server->m_mutex);
            if (--server->m_dispatching == 0)
                server->m_idle.notify_all();
        }
    } dispatched{this};
    // Control requests are neither logged nor matched against scripts.
    if (StartsWith(exchange.path, "/control/")) {
        Reply reply;
        try {
            reply = Control(exchange);
        } catch (const std::exception& e) {
            reply = ControlError(400, e.what());
        }
        Send(request, std::move(reply));
        return;
    }
    std::string operation;
    if (StartsWith(exchange.path, "/rssp/v1/")) {
        // "/rssp/v1/auth/loginSSO" becomes "auth/loginSSO", the name scripts are queued under;
        // "/idp/token" keeps its prefix as "idp/token".
        operation = exchange.path.substr(9);
    } else if (StartsWith(exchange.path, "/idp/")) {
        operation = exchange.path.substr(1);
    } else {
        Send(request, Reply::Text(404, "Not found"));
        return;
    }
    std::optional<ScriptedReply> scripted;
    {
        std::unique_lock lock(m_mutex);
        m_received.push_back(ExchangeJson(exchange));
        // Once the log holds 1000 entries, each new one drops the oldest.
        if (m_received.size() > kReceivedKept)
            m_received.pop_front();
        auto it = m_script.find(operation);
        // Each operation's queue is first-in first-out, and each request uses up one entry.
        if (it != m_script.end() && !it->second.empty()) {
            scripted = std::move(it->second.front());
            it->second.pop_front();
        }
        if (scripted && scripted->hold) {
            const unsigned long before = m_releases;
            // A held request waits until the release counter moves past the value read here or the
            // server stops; one "script/release" frees every request held at that moment, since
            // each compares with its own snapshot. The wait gives up the mutex but blocks this
            // thread.
            m_released.wait(lock, [&] { return m_releases != before || m_stopping; });
        }
    }
    if (scripted) {
        if (scripted->delayMs > 0) {
            // However long the script says, the server's end cuts the delay short.
            std::unique_lock lock(m_mutex);
            // Waits the scripted time or until m_stopping turns true, whichever comes first.
            m_released.wait_for(lock, std::chrono::milliseconds(scripted->delayMs), [this] { return m_stopping; });
        }
        // An entry without a status only holds or delays, and the request then goes on to the real
        // handler.
        if (scripted->status) {
            Reply reply;
            reply.status = *scripted->status;
            reply.contentType = scripted->contentType;
            // A positive bodyBytes replaces the body with that many blanks, e.g. 1048576 for a
            // reply of 1 MiB.
            reply.body = scripted->bodyBytes > 0 ? std::string(scripted->bodyBytes, ' ') : scripted->body;
            reply.headers = scripted->headers;
            Send(request, std::move(reply));
            return;
        }
    }
    if (StartsWith(operation, "idp/")) {
        Send(request, m_service->HandleIdentityProvider(exchange));
        return;
    }
    // The responder may be called later, as for held approvals; it goes through Send so that the
    // pending-reply count covers it.
    m_service->HandleOperation(operation, exchange, [this, request](Reply reply) { Send(request, std::move(reply)); });
}

void LocalServer::Send(const http_request& request, Reply reply)
{
    http_response response(static_cast<web::http::status_code>(reply.status));
    for (const auto& [name, v] : reply.headers)
        response.headers().add(name, v);
    // An empty content type sends the body with no Content-Type header at all: set_body adds one,
    // which is then removed.
    if (reply.contentType.empty()) {
        response.set_body(std::move(reply.body), std::string("application/octet-stream"));
        response.headers().remove(web::http::header_names::content_type);
    } else {
        response.set_body(std::move(reply.body), reply.contentType);
    }
    {
        // Counted before reply() starts and lowered in its continuation, so the destructor can
        // wait for replies still going out.
        std::lock_guard lock(m_sending->mutex);
        ++m_sending->count;
    }
    // The continuation captures the shared counter rather than this, so it may still run after the
    // server is gone.
    request.reply(response).then([sending = m_sending](const pplx::task<void>& sent) {
        try {
            sent.get();
        } catch (...) {
            // The client went away (for example a cancelled approval); nothing to do.
        }
        std::lock_guard lock(sending->mutex);
        if (--sending->count == 0)
            sending->done.notify_all();
    });
}

Reply LocalServer::QueueScript(const value& entries)
{
    // All entries are checked before any is queued, so one bad entry throws, becomes a 400 in
    // Dispatch and queues nothing.
    std::vector<std::pair<std::string, ScriptedReply>> parsed;
    const auto one = [&](const value& e) {
        if (!e.is_object() || !e.has_string_field("operation"))
            throw std::invalid_argument("an entry needs \"operation\"");
        ScriptedReply s;
        if (e.has_field("status")) {
            if (!e.at("status").is_integer())
                throw std::invalid_argument("\"status\" must be an integer");
            s.status = e.at("status").as_integer();
        }
        // A missing contentType defaults to JSON; a body that is not a string is stored as its
        // JSON text.
        s.contentType = e.has_string_field("contentType") ? e.at("contentType").as_string() : "application/json";
        if (e.has_field("body"))
            s.body = e.at("body").is_string() ? e.at("body").as_string() : e.at("body").serialize();
        if (e.has_field("bodyBytes")) {
            // Negative counts are refused before the cast to size_t, where they would wrap to huge
            // values.
            if (!e.at("bodyBytes").is_integer() || e.at("bodyBytes").as_number().to_int64() < 0)
                throw std::invalid_argument("\"bodyBytes\" must be a number of bytes");
            s.bodyBytes = static_cast<std::size_t>(e.at("bodyBytes").as_number().to_int64());
        }
        if (e.has_field("headers")) {
            if (!e.at("headers").is_object())
                throw std::invalid_argument("\"headers\" must be an object");
            for (const auto& [name, v] : e.at("headers").as_object()) {
                if (!v.is_string())
                    throw std::invalid_argument("a header's value must be a string");
                s.headers.emplace_back(name, v.as_string());
            }
        }
        if (e.has_field("hold")) {
            if (!e.at("hold").is_boolean())
                throw std::invalid_argument("\"hold\" must be true or false");
            s.hold = e.at("hold").as_bool();
        }
        if (e.has_field("delayMs")) {
            if (!e.at("delayMs").is_integer())
                throw std::invalid_argument("\"delayMs\" must be an integer");
            s.delayMs = e.at("delayMs").as_integer();
        }
        parsed.emplace_back(e.at("operation").as_string(), std::move(s));
    };
    // The body may be a single entry object or an array of them.
    if (entries.is_array()) {
        for (const auto& e : entries.as_array())
            one(e);
    } else {
        one(entries);
    }
    std::lock_guard lock(m_mutex);
    for (auto& [operation, s] : parsed)
        m_script[operation].push_back(std::move(s));
    value v = value::object();
    // Answers with the number of entries queued, e.g. {"queued":2} for an array of two.
    v["queued"] = value::number(static_cast<int>(parsed.size()));
    return Reply::Json(v);
}

Reply LocalServer::Control(const HttpExchange& e)
{
    const std::string what = e.path.substr(std::string_view("/control/").size());
    const bool get = e.method == "GET", post = e.method == "POST", del = e.method == "DELETE";
    // An empty body counts as {}; text that is not JSON throws, and Dispatch turns that into a
    // 400.
    const auto body = [&] { return e.body.empty() ? value::object() : value::parse(e.body); };
    if (what == "health" && get) {
        value v = value::object();
        v["status"] = value::string("ok");
        return Reply::Json(v);
    }
    if (what == "memory" && get) {
        // Live heap bytes: unlike the resident size, not blurred by the allocator's arenas.
        const struct mallinfo2 info = mallinfo2();
        value v = value::object();
        // uordblks counts bytes allocated in the arenas and hblkhd those in separately mapped
        // blocks; their sum is the heap the program holds.
        v["heapInUse"] = value::number(static_cast<uint64_t>(info.uordblks + info.hblkhd));
        return Reply::Json(v);
    }
    if (what == "relying-party" && get)
        return Reply::Json(m_service->GetRelyingParty().Credentials().ToJson());
    if (what == "tls-root" && get)
        return Reply::Text(200, CertificatePem(m_pki->Root()), "application/x-pem-file");
    if (what == "data" && get)
        return Reply::Json(m_service->DataJson());
    if (what == "data" && post) {
        m_service->LoadData(ParseDataSet(body()));
        return Reply::Json(value::object());
    }
    if (what == "settings" && get)
        return Reply::Json(m_service->DataJson().at("settings"));
    if (what == "settings" && post) {
        m_service->ChangeSettings(body());
        return Reply::Json(m_service->DataJson().at("settings"));
    }
    if (what == "script" && post)
        return QueueScript(body());
    if (what == "script/release" && post) {
        std::lock_guard lock(m_mutex);
        ++m_releases;
        m_released.notify_all();
        return Reply::Json(value::object());
    }
    if (what == "script" && del) {
        std::lock_guard lock(m_mutex);
        m_script.clear();
        return Reply::Json(value::object());
    }
    if (what == "requests" && get) {
        std::lock_guard lock(m_mutex);
        value list = value::array();
        std::size_t i = 0;
        // The log is copied under the mutex, oldest request first.
        for (const auto& r : m_received)
            list[i++] = r;
        return Reply::Json(list);
    }
    if (what == "requests" && del) {
        std::lock_guard lock(m_mutex);
        m_received.clear();
        return Reply::Json(value::object());
    }
    if (what == "otps" && get)
        return Reply::Json(m_service->OneTimeCodes());
    if (what == "otp" && get) {
        const value codes = m_service->OneTimeCodes();
        if (codes.size() == 0)
            return ControlError(404, "no one-time code has been sent");
        // Returns the last entry of the list, which is the code sent most recently.
        return Reply::Json(codes.as_array().at(codes.size() - 1));
    }
    if (what == "approvals" && get)
        return Reply::Json(m_service->PendingApprovals());
    if ((what == "approvals/accept" || what == "approvals/refuse") && post) {
        const value b = body();
        // A body without a string "id" passes an empty id; whenever DecideApproval answers false,
        // the reply is a 404.
        const std::string id = b.has_string_field("id") ? b.at("id").as_string() : std::string();
        if (!m_service->DecideApproval(id, what == "approvals/accept"))
            return ControlError(404, "no approval is waiting");
        return Reply::Json(value::object());
    }
    return ControlError(404, "unknown control request");
}

}  // namespace localservice
