#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <cpprest/http_headers.h>
#include <cpprest/json.h>
#include <pplx/pplxtasks.h>

#include "core/ConfigData.h"
#include "core/TextKeys.h"
#include "service/RestClientContext.h"
#include "service/RestResponse.h"
#include "service/ServiceClient.h"
#include "service/ServiceOperation.h"

// One exchange with the signing service, the way every flow makes it: POST of the
// operation's body with its Authorization value(s) and the client description, the wait
// notice while the calling thread waits, the reply log lines, and the failure text when
// there is no usable reply. The caller then branches on response.error.

enum class ServiceCallOutcome {
    Reply,           // a JSON object came back; response holds it parsed
    NoReply,         // no usable reply: no service address (then nothing is sent), transport
                     // failure, time-out, status other than 200 (a redirect included: none is
                     // followed), a body that is not JSON or not a JSON object, or one larger
                     // than the reply bound (kMaxReplyBytes) or of more values (kMaxReplyValues)
    HttpException,   // the HTTP library failed before a request was under way
    OtherException,  // any other failure (bad address, reply that does not parse into the record)
    Cancelled,       // the options' cancellation came before the call ended: nothing is shown, and
                     // whatever arrived is dropped (whoever cancelled has gone or given up)
};

struct ServiceCallOptions {
    // Word of the reply log line "RESTful return {tag}: %i"; empty: the operation's own.
    std::string logTag;
    // Show the working notice (kTextWorking) while waiting.
    bool waitNotice = true;
    // Shown under kCaptionError with the error icon when there is no reply ...
    std::u16string noReplyTextKey = kErrorServiceUnreachable;
    // ... and when an exception ended the call.
    std::u16string exceptionTextKey = kErrorServiceUnreachable;
    // False: failures are only logged (the approval reports them to its own dialog).
    bool showFailure = true;
    // Cancels the pending request (the approval's Cancel, a synchronisation whose window goes).
    pplx::cancellation_token cancellation = pplx::cancellation_token::none();
};

struct ServiceCallResult {
    // After a large reply, gives the memory it took back to the system once the result has gone
    // (see BoundedBodyAsJson). First, so that it goes last.
    std::shared_ptr<void> memoryReturn;
    ServiceCallOutcome outcome = ServiceCallOutcome::NoReply;
    int httpStatus = 0;               // 0 when no HTTP response arrived
    web::http::http_headers headers;  // the reply's headers, whatever its status; empty when none arrived
    web::json::value reply;           // the reply object; null unless outcome is Reply
    RestResponse response;            // reply parsed with RestResponse::FromJson

    bool HasReply() const { return outcome == ServiceCallOutcome::Reply; }
};

// Runs one call on the calling thread, worker or GUI thread alike (see ReplyWaiter), through
// the flow's client. Never throws.
ServiceCallResult CallService(ServiceClient& client, ServiceOperation operation, const ConfigData& settings,
                              const RestClientContext& context, const ServiceCallOptions& options = {});
// The same with a client of its own, for a flow of one call.
ServiceCallResult CallService(ServiceOperation operation, const ConfigData& settings, const RestClientContext& context,
                              const ServiceCallOptions& options = {});

// A context with what every call fills: relyingParty from the settings' channel_code and
// lang from the settings' language.
RestClientContext MakeRestClientContext(const ConfigData& settings);

// The convention for a reply "error" that the flow does not handle itself: logs
// "Error: %i. Message: %s" and shows errorDescription under kCaptionError with the error icon.
void ReportServiceError(int langId, const RestResponse& response);

// How a thread waits for the reply. By default it blocks. The windowing layer installs a
// waiter that, on the GUI thread, runs a local event loop without user input until the
// callback it registers through whenReplied is called (from any thread; at once when the
// reply is already in), and returns true; on other threads it returns false, and the call
// blocks.
using ReplyWaiter = std::function<bool(const std::function<void(std::function<void()>)>& whenReplied)>;
void InstallReplyWaiter(ReplyWaiter waiter);

// Shortens the request time-out of every call (tests of held replies); nullopt restores
// the normal 360 seconds.
void SetServiceTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout);
// The request time-out in force.
std::chrono::milliseconds ServiceRequestTimeout();
