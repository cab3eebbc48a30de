#pragma once
// Replies are read through a size bound: a server that sends more than any real reply holds,
// or never stops sending, must not fill the memory. The body is read piece by piece and
// counted; once it is over the bound (or at once, when its Content-Length says it will be) the
// request is cut off, so that the rest is never received.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <cpprest/http_msg.h>
#include <cpprest/json.h>
#include <pplx/pplxtasks.h>

// The largest reply taken: a credential list of hundreds of credentials with their chains is a
// few MB.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{16} * 1024 * 1024;

// The cancellation of one request: the caller's, and the reader's own cut-off.
class RequestCancellation {
public:
    explicit RequestCancellation(const pplx::cancellation_token& caller);
    ~RequestCancellation();
    RequestCancellation(const RequestCancellation&) = delete;
    RequestCancellation& operator=(const RequestCancellation&) = delete;

    pplx::cancellation_token Token() const { return m_source.get_token(); }
    void CutOff() const { m_source.cancel(); }

private:
    pplx::cancellation_token m_caller;
    pplx::cancellation_token_source m_source;
    pplx::cancellation_token_registration m_registration;
};

struct BoundedBody {
    std::vector<unsigned char> bytes;  // at most the bound
    bool cut = false;                  // the body was longer: the rest was not read
};

// What a body longer than the bound is good for: nothing (a reply), or its first bytes (a log).
enum class OverBound {
    Refuse,
    KeepFirst
};

// Reads the body of `response` up to `limit` bytes on the calling thread; `wait` waits for one
// piece to arrive (the caller's way of waiting). A longer body is cut: `cutOff` is called, which
// must end the request (cancel it), and the body's stream is closed. With OverBound::Refuse a
// Content-Length over the bound cuts it before a byte is read. Throws what the body's stream
// throws (a transfer that broke off, the request's time-out).
BoundedBody ReadBoundedBody(const web::http::http_response& response, std::size_t limit, OverBound over,
                            const std::function<void(const pplx::task<std::size_t>&)>& wait,
                            const std::function<void()>& cutOff);

// The bytes read as the library reads a body that arrived: as JSON, or as text.
web::json::value BodyAsJson(const web::http::http_response& response, std::vector<unsigned char> bytes);
std::string BodyAsText(const web::http::http_response& response, std::vector<unsigned char> bytes);

// A redirect reply (3xx). No client of the program follows one: it would carry the request's
// Authorization values and body to another address.
bool IsRedirectStatus(int status);

// Where a redirect reply points, fit for the log: scheme, host, port and path, without user
// information, query and fragment (which may carry codes and tokens). Empty without a Location.
std::string LoggableLocation(const web::http::http_response& response);
