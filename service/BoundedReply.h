#pragma once
// Replies are read through a size bound: a server that sends more than any real reply holds,
// or never stops sending, must not fill the memory. The body is read piece by piece and
// counted; once it is over the bound (or at once, when its Content-Length says it will be) the
// request is cut off, so that the rest is never received.
// A request is bounded in time as a whole as well: the HTTP library's time-out counts only
// silence, so a server sending a byte now and then would hold a call for as long as it likes.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cpprest/http_msg.h>
#include <cpprest/json.h>
#include <pplx/pplxtasks.h>

// The largest reply taken: a credential list of hundreds of credentials with their chains is a
// few MB.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{16} * 1024 * 1024;

// The most JSON values a reply may hold, the names of object members counted as values. Parsed,
// each takes some 80 bytes however small its text ("",), and each element of a credential list
// a record of some 250 more: a reply of the byte bound made of empty strings would take gigabytes.
// A credential list of 1,000 credentials, each with its certificate chain and details, counts
// some 63,000 (JsonValueBound).
inline constexpr std::size_t kMaxReplyValues = std::size_t{128} * 1024;

// The cancellation of one request: the caller's, the reader's own cut-off, and the request's
// time-out. The time-out counts from the making of this object, which is the request's start:
// once it has passed, the request is cut off wherever it is (connecting, waiting for the head,
// reading the body) and counts as timed out.
class RequestCancellation {
public:
    RequestCancellation(const pplx::cancellation_token& caller, std::chrono::milliseconds timeout);
    ~RequestCancellation();
    RequestCancellation(const RequestCancellation&) = delete;
    RequestCancellation& operator=(const RequestCancellation&) = delete;

    pplx::cancellation_token Token() const { return m_source.get_token(); }
    void CutOff() const { m_source.cancel(); }
    // The time-out cut the request off.
    bool TimedOut() const;

private:
    struct Deadline;
    pplx::cancellation_token m_caller;
    pplx::cancellation_token_source m_source;
    pplx::cancellation_token_registration m_registration;
    std::unique_ptr<Deadline> m_deadline;
};

// The reply's head for the request `sent` under `request`; `wait` is the caller's way of waiting
// for it (none: the calling thread blocks). Throws what the HTTP library throws for a failed
// request; a request its time-out cut off throws as the library does when a silence outlasts
// its time-out.
web::http::http_response
AwaitResponse(const pplx::task<web::http::http_response>& sent, const RequestCancellation& request,
              const std::function<void(const pplx::task<web::http::http_response>&)>& wait = {});

struct BoundedBody {
    std::vector<unsigned char> bytes;  // at most the bound
    bool cut = false;                  // the body was longer: the rest was not read
    // The whole body's length in bytes where it is known: what arrived of a whole body, what the
    // Content-Length of a cut one announced (none for a cut body that announced none).
    std::optional<std::size_t> length;
};

// What a body longer than the bound is good for: nothing (a reply), or its first bytes (a log).
enum class OverBound {
    Refuse,
    KeepFirst
};

// Reads the body of `response` up to `limit` bytes on the calling thread; `wait` waits for one
// piece to arrive (the caller's way of waiting; none: the calling thread blocks). A longer body
// is cut: `request` is cut off and the body's stream closed. With OverBound::Refuse a
// Content-Length over the bound cuts it before a byte is read. Throws what the body's stream
// throws (a transfer that broke off), and for a request its time-out cut off what the library
// throws when a silence outlasts its time-out.
BoundedBody ReadBoundedBody(const web::http::http_response& response, std::size_t limit, OverBound over,
                            const RequestCancellation& request,
                            const std::function<void(const pplx::task<std::size_t>&)>& wait = {});

// At least the number of JSON values in `bytes`, member names counted: one more than its commas,
// colons and opening brackets, for each value but the outermost follows one of them, and so does
// each member name. Counted without parsing, wherever they stand (in strings too) and byte by
// byte, so that the bound holds in each charset the library reads (UTF-8, Latin-1, UTF-16).
std::size_t JsonValueBound(const std::vector<unsigned char>& bytes);

// A 200 reply's bytes as JSON (BodyAsJson), unless they hold more values than a reply holds
// (JsonValueBound above kMaxReplyValues): nothing then, and nothing parsed. After a large reply
// (some MB once parsed) what the bytes took is given back to the system at once, and
// `memoryReturn` gets a handle that gives back the rest when its last copy goes: whoever holds the
// parsed reply holds it. The allocator keeps freed memory for later use, and the many small blocks
// of a large parsed reply would otherwise stay the program's (tens of MB) long after it has gone.
std::optional<web::json::value> BoundedBodyAsJson(const web::http::http_response& response,
                                                  std::vector<unsigned char> bytes,
                                                  std::shared_ptr<void>& memoryReturn);

// The bytes read as the library reads a body that arrived: as JSON, or as text. JSON in Latin-1 or
// UTF-16 is converted to UTF-8 in one pass (ReplyCharset) and parsed as the library parses the
// text it converts, without the library's several copies.
web::json::value BodyAsJson(const web::http::http_response& response, std::vector<unsigned char> bytes);
std::string BodyAsText(const web::http::http_response& response, std::vector<unsigned char> bytes);

// A redirect reply (3xx). No client of the program follows one: it would carry the request's
// Authorization values and body to another address.
bool IsRedirectStatus(int status);

// Where a redirect reply points, fit for the log: scheme, host, port and path, without user
// information, query and fragment (which may carry codes and tokens). Empty without a Location.
std::string LoggableLocation(const web::http::http_response& response);
