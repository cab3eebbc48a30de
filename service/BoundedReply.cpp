#include "service/BoundedReply.h"

#include "service/ReplyCharset.h"

#include <cpprest/uri.h>
#include <malloc.h>

#include <utility>  // before the library's pool header: its Boost headers use std::exchange

#include <pplx/threadpool.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <system_error>

namespace {

// One read asks for at most this much.
constexpr std::size_t kPiece = std::size_t{64} * 1024;

// What the HTTP library throws when a silence outlasts the time-out, at the same step.
[[noreturn]] void ThrowTimedOut(const char* step)
{
    throw web::http::http_exception(std::make_error_code(std::errc::timed_out), step);
}

// The length of the body that the reply's Content-Length announces, as the library reads the body
// by it: a number of decimal digits, in a reply whose body does not come in chunks (none else).
std::optional<std::size_t> AnnouncedLength(const web::http::http_response& response)
{
    const auto& headers = response.headers();
    const auto field = headers.find(web::http::header_names::content_length);
    if (field == headers.end() || headers.has(web::http::header_names::transfer_encoding))
        return std::nullopt;
    const std::string& value = field->second;
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // No sign, no blank, nothing after the digits (from_chars takes no sign of an unsigned number).
    if (error != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return length;
}

// ReadBoundedBody, a request its time-out cut off not yet told apart.
BoundedBody ReadBoundedBodyPieces(const web::http::http_response& response, std::size_t limit, OverBound over,
                                  const RequestCancellation& request,
                                  const std::function<void(const pplx::task<std::size_t>&)>& wait)
{
    BoundedBody body;
    const std::optional<std::size_t> announced = AnnouncedLength(response);
    auto stream = response.body().streambuf();
    const auto cut = [&] {
        request.CutOff();
        // A producer still writing finds the stream closed and stops as well.
        stream.close().then([](const pplx::task<void>& closed) {
            try {
                closed.get();
            } catch (const std::exception&) {
            }
        });
        body.cut = true;
        if (announced > limit)
            body.length = announced;
    };
    if (over == OverBound::Refuse && announced > limit) {
        cut();
        return body;
    }
    // One byte beyond the bound is asked for, so that a body of exactly `limit` bytes is whole.
    while (body.bytes.size() <= limit) {
        const std::size_t have = body.bytes.size();
        const std::size_t wanted = std::min(kPiece, limit + 1 - have);
        body.bytes.resize(have + wanted);
        const pplx::task<std::size_t> piece = stream.getn(body.bytes.data() + have, wanted);
        if (wait)
            wait(piece);
        else
            piece.wait();
        const std::size_t got = piece.get();
        body.bytes.resize(have + got);
        if (got == 0) {
            body.length = body.bytes.size();
            return body;
        }
    }
    body.bytes.resize(limit);
    cut();
    return body;
}

}  // namespace

// A timer on the HTTP library's own pool, where its time-outs run too: no thread of its own.
// Its handler only cuts the request off, so it never holds a thread of the pool.
struct RequestCancellation::Deadline {
    explicit Deadline(boost::asio::io_service& service) : timer(service) {}
    boost::asio::steady_timer timer;
    std::shared_ptr<std::atomic<bool>> passed = std::make_shared<std::atomic<bool>>(false);
};

RequestCancellation::RequestCancellation(const pplx::cancellation_token& caller, std::chrono::milliseconds timeout)
    : m_caller(caller), m_deadline(std::make_unique<Deadline>(crossplat::threadpool::shared_instance().service()))
{
    // A callback of its own, taken back when the request is over: a long-lived token of the
    // caller (a dialog's) would otherwise collect one for every request.
    if (m_caller.is_cancelable())
        m_registration = m_caller.register_callback([source = m_source] { source.cancel(); });
    m_deadline->timer.expires_after(timeout);
    // The handler holds what it touches: it may run after this object has gone.
    m_deadline->timer.async_wait(
        [source = m_source, passed = m_deadline->passed](const boost::system::error_code& error) {
            if (error || source.get_token().is_canceled())
                return;  // cancelled with the request, or the request was cut off already
            passed->store(true);
            source.cancel();
        });
}

RequestCancellation::~RequestCancellation()
{
    try {
        m_deadline->timer.cancel();
    } catch (const std::exception&) {
        // Its handler then finds the request over, or cuts off a request nobody waits for.
    }
    if (m_caller.is_cancelable())
        m_caller.deregister_callback(m_registration);
}

bool RequestCancellation::TimedOut() const
{
    return m_deadline->passed->load();
}

namespace {

// `step` under `request`: a request its time-out cut off throws as the HTTP library does when a
// silence outlasts its time-out at that step (`what`).
template <typename Step>
auto NamingTheTimeOut(const RequestCancellation& request, const char* what, const Step& step)
{
    try {
        return step();
    } catch (const web::http::http_exception&) {
        if (request.TimedOut())
            ThrowTimedOut(what);
        throw;
    } catch (const pplx::task_canceled&) {
        if (request.TimedOut())
            ThrowTimedOut(what);
        throw;
    }
}

}  // namespace

web::http::http_response AwaitResponse(const pplx::task<web::http::http_response>& sent,
                                       const RequestCancellation& request,
                                       const std::function<void(const pplx::task<web::http::http_response>&)>& wait)
{
    return NamingTheTimeOut(request, "Failed to read HTTP status line", [&] {
        if (wait)
            wait(sent);
        else
            sent.wait();
        return sent.get();
    });
}

BoundedBody ReadBoundedBody(const web::http::http_response& response, std::size_t limit, OverBound over,
                            const RequestCancellation& request,
                            const std::function<void(const pplx::task<std::size_t>&)>& wait)
{
    return NamingTheTimeOut(request, "Failed to read response body",
                            [&] { return ReadBoundedBodyPieces(response, limit, over, request, wait); });
}

namespace {

// The reply with `bytes` in place of its body, status and headers as they arrived.
web::http::http_response WithBody(const web::http::http_response& response, std::vector<unsigned char> bytes)
{
    web::http::http_response copy(response.status_code());
    copy.set_reason_phrase(response.reason_phrase());
    copy.set_body(std::move(bytes));
    // set_body names the bytes octets; the type that arrived decides how they are read.
    copy.headers() = response.headers();
    return copy;
}

}  // namespace

std::size_t JsonValueBound(const std::vector<unsigned char>& bytes)
{
    std::size_t count = 1;
    for (const unsigned char byte : bytes)
        count += static_cast<std::size_t>(byte == ',' || byte == ':' || byte == '[' || byte == '{');
    return count;
}

namespace {

// The types of JSON that the library's extract_json reads.
bool IsJsonType(const utility::string_t& type)
{
    using web::http::details::mime_types;
    for (const utility::string_t* json :
         {&mime_types::application_json, &mime_types::application_xjson, &mime_types::text_json,
          &mime_types::text_xjson, &mime_types::text_javascript, &mime_types::text_xjavascript,
          &mime_types::application_javascript, &mime_types::application_xjavascript})
        if (utility::details::str_iequal(*json, type))
            return true;
    return false;
}

}  // namespace

web::json::value BodyAsJson(const web::http::http_response& response, std::vector<unsigned char> bytes)
{
    if (!bytes.empty()) {
        // The library's reading of the Content-Type, which throws for a type that is not JSON. It
        // reads it only for a body that is there: one byte stands for the body.
        const utility::string_t charset =
            WithBody(response, {0})._get_impl()->parse_and_check_content_type(false, IsJsonType);
        if (const std::optional<ReplyCharset> converted = ConvertedCharset(charset)) {
            const std::string text = ToUtf8(*converted, bytes);
            // The bytes, and what reading them left free, go back to the system before the parse
            // makes its copy of the text.
            bytes = std::vector<unsigned char>();
            ::malloc_trim(0);
            return web::json::value::parse(text);
        }
    }
    // The body is all here: read at once, on this thread.
    return WithBody(response, std::move(bytes))._get_impl()->_extract_json(false);
}

std::optional<web::json::value> BoundedBodyAsJson(const web::http::http_response& response,
                                                  std::vector<unsigned char> bytes, std::shared_ptr<void>& memoryReturn)
{
    // A parsed value takes some 100 bytes besides its text: from this size on a reply's parsed form
    // is some MB.
    constexpr std::size_t kLarge = std::size_t{4} * 1024 * 1024;
    const std::size_t values = JsonValueBound(bytes);
    const bool large = bytes.size() >= kLarge || values >= kLarge / 128;
    if (large)
        memoryReturn = std::shared_ptr<void>(nullptr, [](void*) { ::malloc_trim(0); });
    if (values > kMaxReplyValues)
        return std::nullopt;
    web::json::value json = BodyAsJson(response, std::move(bytes));
    if (large)
        ::malloc_trim(0);  // what the bytes took, before the reply is read into its record
    return json;
}

std::string BodyAsText(const web::http::http_response& response, std::vector<unsigned char> bytes)
{
    return WithBody(response, std::move(bytes))._get_impl()->extract_string(true);
}

bool IsRedirectStatus(int status)
{
    return status >= 300 && status < 400;
}

std::string LoggableLocation(const web::http::http_response& response)
{
    std::string location;
    if (!response.headers().match(web::http::header_names::location, location) || location.empty())
        return {};
    try {
        const web::uri uri(location);
        web::uri_builder shown;
        shown.set_scheme(uri.scheme());
        shown.set_host(uri.host());
        shown.set_port(uri.port());
        shown.set_path(uri.path());
        return shown.to_string();
    } catch (const std::exception&) {
        return "(not an address)";
    }
}
