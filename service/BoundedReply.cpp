#include "service/BoundedReply.h"

#include <cpprest/uri.h>

#include <algorithm>
#include <exception>

namespace {

// One read asks for at most this much.
constexpr std::size_t kPiece = std::size_t{64} * 1024;

}  // namespace

RequestCancellation::RequestCancellation(const pplx::cancellation_token& caller) : m_caller(caller)
{
    // A callback of its own, taken back when the request is over: a long-lived token of the
    // caller (a dialog's) would otherwise collect one for every request.
    if (m_caller.is_cancelable())
        m_registration = m_caller.register_callback([source = m_source] { source.cancel(); });
}

RequestCancellation::~RequestCancellation()
{
    if (m_caller.is_cancelable())
        m_caller.deregister_callback(m_registration);
}

BoundedBody ReadBoundedBody(const web::http::http_response& response, std::size_t limit, OverBound over,
                            const std::function<void(const pplx::task<std::size_t>&)>& wait,
                            const std::function<void()>& cutOff)
{
    BoundedBody body;
    auto stream = response.body().streambuf();
    const auto cut = [&] {
        cutOff();
        // A producer still writing finds the stream closed and stops as well.
        stream.close().then([](const pplx::task<void>& closed) {
            try {
                closed.get();
            } catch (const std::exception&) {
            }
        });
        body.cut = true;
    };
    utility::size64_t announced = 0;
    if (over == OverBound::Refuse && response.headers().match(web::http::header_names::content_length, announced)
        && announced > limit) {
        cut();
        return body;
    }
    // One byte beyond the bound is asked for, so that a body of exactly `limit` bytes is whole.
    while (body.bytes.size() <= limit) {
        const std::size_t have = body.bytes.size();
        const std::size_t wanted = std::min(kPiece, limit + 1 - have);
        body.bytes.resize(have + wanted);
        const pplx::task<std::size_t> piece = stream.getn(body.bytes.data() + have, wanted);
        wait(piece);
        const std::size_t got = piece.get();
        body.bytes.resize(have + got);
        if (got == 0)
            return body;
    }
    body.bytes.resize(limit);
    cut();
    return body;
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

web::json::value BodyAsJson(const web::http::http_response& response, std::vector<unsigned char> bytes)
{
    // The body is all here: read at once, on this thread.
    return WithBody(response, std::move(bytes))._get_impl()->_extract_json(false);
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
