/*
 * Runs the service as a forked child and drives it over HTTP. Start forks and execs the executable
 * with its options, reads the base URL from the child's first line of standard output, polls the
 * health endpoint, then reads the relying party's credentials. Stop terminates and reaps the child
 * and removes the temporary TLS root file; it runs on destruction, on a failed start and before
 * each restart. Every other member is one or more requests through Control, which turns a status
 * other than 200 into an exception.
 */
#include "tests/support/localservice/LocalService.h"

#include "service/HttpThreadPool.h"
#include "tests/support/wait/Eventually.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <cpprest/http_client.h>

namespace kestrum::test {

using web::json::value;
namespace http = web::http;

namespace {

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Casts to unsigned char first, as std::tolower needs a value of that range for bytes
        // above 127.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Reads the child's first line of output, waiting at most the limit of every wait.
std::string ReadFirstLine(int fd)
{
    std::string line;
    const WaitDeadline deadline;
    while (true) {
        if (deadline.Passed())
            throw std::runtime_error("the local service printed no address in time");
        pollfd p{fd, POLLIN, 0};
        // Polls in 50 ms steps so the deadline is checked even while the child prints nothing.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char c;
        // Reads one byte at a time, so nothing past the newline is consumed. A result of 0 means
        // the child closed its output, which happens when it exits.
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0)
            throw std::runtime_error("the local service ended before printing its address");
        if (c == '\n')
            return line;
        line += c;
    }
}

std::string TempFileName(const std::string& stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkstemp replaces the X's and creates the file, so the name stays taken. Only the name is
    // kept, for the service to write into.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot create a temporary file");
    ::close(fd);
    return pattern;
}

}  // namespace

// A linear scan in map order, returning the first name that matches without regard to case. An
// absent header and an empty one both give an empty string.
std::string ReceivedRequest::Header(const std::string& name) const
{
    for (const auto& [key, v] : headers) {
        if (EqualNoCase(key, name))
            return v;
    }
    return {};
}

value ReceivedRequest::Json() const
{
    try {
        return value::parse(body);
    } catch (const web::json::json_exception&) {
        return value::null();
    }
}

std::filesystem::path LocalService::DemoDataFile()
{
    return KESTRUM_LOCALSERVICE_DEMO_DATA;
}

value LocalService::DemoData()
{
    std::ifstream in(DemoDataFile());
    std::ostringstream text;
    text << in.rdbuf();
    return value::parse(text.str());
}
std::filesystem::path LocalService::Executable()
{
    return KESTRUM_LOCALSERVICE_EXE;
}

LocalService::LocalService() : LocalService(Options{})
{}

// A constructor that throws runs no destructor, so Stop here ends a started child and removes the
// temporary file before the exception goes on.
LocalService::LocalService(Options options) : m_options(std::move(options))
{
    // A test that talks to the service does it on the pool the program has.
    SizeHttpThreadPool();
    try {
        Start(m_options);
    } catch (...) {
        Stop();
        throw;
    }
}

LocalService::~LocalService()
{
    Stop();
}

void LocalService::Restart()
{
    const auto colon = m_baseUrl.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(m_baseUrl.c_str() + colon + 1);
    Stop();
    Options same = m_options;
    same.port = port;
    try {
        Start(same);
    } catch (const std::runtime_error&) {
        // Another process took the port meanwhile.
        Stop();
        Start(m_options);
    }
}

void LocalService::Start(const Options& options)
{
    // Each start gets a new temporary file, which Stop removes.
    m_tlsRootFile = TempFileName("kestrum-tls-root");
    std::vector<std::string> args = {Executable().string(), "--port", std::to_string(options.port), "--tls-root-out",
                                     m_tlsRootFile.string()};
    if (options.https)
        args.push_back("--https");
    if (!options.dataFile.empty()) {
        args.push_back("--data");
        args.push_back(options.dataFile.string());
    }
    args.insert(args.end(), options.extraArguments.begin(), options.extraArguments.end());
    // argv points into `args`, which is built before the fork so that the child only has to pass
    // it to exec.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    // Both ends close on exec. dup2 gives the child a standard output without that flag, so the
    // service keeps only that end.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        // Child: only async-signal-safe calls until exec. Die with the test process.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Compares with the pid taken before the fork. If the test process ended before prctl took
        // effect, no death signal would come, so the child leaves at once.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(fds[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end is closed above, so the read sees end of file once the child exits
    // instead of waiting on the parent's own copy.
    std::string line;
    try {
        line = ReadFirstLine(fds[0]);
    } catch (...) {
        ::close(fds[0]);
        throw;
    }
    ::close(fds[0]);  // the service prints nothing more on standard output
    m_baseUrl = line;
    // Checks the prefix only, which also accepts https.
    if (m_baseUrl.rfind("http", 0) != 0)
        throw std::runtime_error("unexpected first line: " + line);

    // It printed its address once listening; wait until the control interface answers.
    const bool answers = Eventually([this] {
        try {
            Control("GET", "health");
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
    if (!answers)
        Control("GET", "health");  // throws what the service says, or that it does not answer
    const value rp = Control("GET", "relying-party");
    m_relyingParty.code = rp.at("channel_code").as_string();
    m_relyingParty.username = rp.at("channel_username").as_string();
    m_relyingParty.userPassword = rp.at("channel_userpw").as_string();
    m_relyingParty.signature = rp.at("channel_sig").as_string();
    m_relyingParty.p12Base64 = rp.at("channel_p12_data").as_string();
    m_relyingParty.p12Password = rp.at("channel_p12_pw").as_string();
}

void LocalService::Stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Up to 100 polls 20 ms apart, about two seconds, wait for the child to exit on SIGTERM.
        // After that comes SIGKILL and a blocking wait, so the child is reaped either way.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // Setting m_pid to -1 makes a second Stop, such as the destructor after a failed
                // start, do nothing to the process.
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    if (!m_tlsRootFile.empty()) {
        // The error code keeps a failed removal from throwing, also in the destructor.
        std::error_code ignored;
        std::filesystem::remove(m_tlsRootFile, ignored);
        m_tlsRootFile.clear();
    }
}

std::string LocalService::TlsRootPem() const
{
    std::ifstream in(m_tlsRootFile);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

value LocalService::Control(const std::string& method, const std::string& path, const value& body) const
{
    http::client::http_client_config config;
    // Each control request is bounded by the same limit as every wait.
    config.set_timeout(kWaitLimit);
    if (m_baseUrl.rfind("https", 0) == 0) {
        const std::string root = m_tlsRootFile.string();
        // The path is copied into the callback, which verifies the service's certificate against
        // the root the service wrote.
        config.set_ssl_context_callback([root](boost::asio::ssl::context& context) { context.load_verify_file(root); });
    }
    http::client::http_client client(m_baseUrl, config);
    http::http_request request(method);
    request.set_request_uri("/control/" + path);
    if (!body.is_null())
        request.set_body(body);
    http::http_response response = client.request(request).get();
    // Reads the body as UTF-8 whatever its content type says, so error text can go into the
    // exception.
    const std::string text = response.extract_utf8string(true).get();
    if (response.status_code() != http::status_codes::OK) {
        throw std::runtime_error("control " + path + " answered " + std::to_string(response.status_code()) + ": "
                                 + text);
    }
    // An empty body gives null, and a body that is not JSON comes back as a JSON string holding
    // the text.
    if (text.empty())
        return value::null();
    try {
        return value::parse(text);
    } catch (const web::json::json_exception&) {
        return value::string(text);
    }
}

void LocalService::LoadData(const value& data)
{
    Control("POST", "data", data);
}
value LocalService::Data() const
{
    return Control("GET", "data");
}
void LocalService::ChangeSettings(const value& settings)
{
    Control("POST", "settings", settings);
}

void LocalService::QueueReply(const ScriptedReply& reply)
{
    value v = value::object();
    v["operation"] = value::string(reply.operation);
    // Fields are left out when unset: status for std::nullopt, headers when there are none,
    // bodyBytes when it is zero.
    if (reply.status)
        v["status"] = value::number(*reply.status);
    v["contentType"] = value::string(reply.contentType);
    v["body"] = value::string(reply.body);
    v["delayMs"] = value::number(reply.delayMs);
    v["hold"] = value::boolean(reply.hold);
    if (!reply.headers.empty()) {
        value headers = value::object();
        for (const auto& [name, text] : reply.headers)
            headers[name] = value::string(text);
        v["headers"] = headers;
    }
    if (reply.bodyBytes > 0)
        v["bodyBytes"] = value::number(static_cast<uint64_t>(reply.bodyBytes));
    Control("POST", "script", v);
}

void LocalService::ClearScript()
{
    Control("DELETE", "script");
}

void LocalService::ReleaseHeldReplies()
{
    Control("POST", "script/release");
}

std::vector<ReceivedRequest> LocalService::Requests() const
{
    std::vector<ReceivedRequest> out;
    const value list = Control("GET", "requests");
    // Each field is required: a missing one makes at() throw.
    for (const auto& r : list.as_array()) {
        ReceivedRequest request;
        request.method = r.at("method").as_string();
        request.path = r.at("path").as_string();
        request.query = r.at("query").as_string();
        for (const auto& [name, v] : r.at("headers").as_object())
            request.headers[name] = v.as_string();
        request.body = r.at("body").as_string();
        out.push_back(std::move(request));
    }
    return out;
}

void LocalService::ClearRequests()
{
    Control("DELETE", "requests");
}

std::vector<ReceivedRequest> LocalService::RequestsTo(const std::string& operation) const
{
    std::vector<ReceivedRequest> out;
    for (auto& r : Requests()) {
        // Matches the operation both below the service path and at the root.
        if (r.path == "/rssp/v1/" + operation || r.path == "/" + operation)
            out.push_back(std::move(r));
    }
    return out;
}

std::vector<OneTimeCode> LocalService::OneTimeCodes() const
{
    std::vector<OneTimeCode> out;
    const value list = Control("GET", "otps");
    for (const auto& c : list.as_array()) {
        out.push_back({c.at("operation").as_string(), c.at("requestID").as_string(), c.at("destination").as_string(),
                       c.at("code").as_string()});
    }
    return out;
}

std::string LocalService::LastOneTimeCode() const
{
    const auto codes = OneTimeCodes();
    // The last code in the service's list.
    return codes.empty() ? std::string() : codes.back().code;
}

std::vector<PendingApproval> LocalService::PendingApprovals() const
{
    std::vector<PendingApproval> out;
    const value list = Control("GET", "approvals");
    for (const auto& a : list.as_array()) {
        PendingApproval p;
        p.id = a.at("id").as_string();
        p.user = a.at("user").as_string();
        p.userType = a.at("userType").as_string();
        p.verificationCode = a.at("verificationCode").as_string();
        p.viaSso = a.at("viaSso").as_bool();
        p.notification = a.at("wenmoNotification");
        out.push_back(std::move(p));
    }
    return out;
}

bool LocalService::WaitForRequestsTo(const std::string& operation, std::size_t count) const
{
    // Eventually repeats the query, each time a full control request, until the condition holds or
    // the wait limit passes.
    return Eventually([&] { return RequestsTo(operation).size() >= count; });
}

bool LocalService::WaitForPendingApproval() const
{
    return Eventually([&] { return !PendingApprovals().empty(); });
}

bool LocalService::DecideApproval(const std::string& action, const std::string& id)
{
    value body = value::object();
    // An empty id sends an object without "id".
    if (!id.empty())
        body["id"] = value::string(id);
    try {
        Control("POST", "approvals/" + action, body);
        return true;
    } catch (const std::runtime_error&) {
        return false;  // none was waiting
    }
}

bool LocalService::AcceptApproval(const std::string& id)
{
    return DecideApproval("accept", id);
}
bool LocalService::RefuseApproval(const std::string& id)
{
    return DecideApproval("refuse", id);
}

}  // namespace kestrum::test
