#include "service/ServiceCall.h"

#include <cpprest/http_client.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "core/AppMessageBox.h"
#include "core/HtmlEscape.h"
#include "core/LangText.h"
#include "core/LogText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "core/WaitNotice.h"
#include "core/WriteLog.h"
#include "service/BoundedReply.h"
#include "service/HttpClientConfig.h"

using web::http::http_response;
using web::json::value;

namespace {

// Of a non-200 body only what the log keeps of a text is read: a character is four bytes at most.
constexpr std::size_t kLoggedBodyBytes = 4 * kLogTextCharacterLimit;

std::mutex g_waiterMutex;
ReplyWaiter g_replyWaiter;
std::atomic<long long> g_testTimeoutMs{0};

void LogStatus(const char* tag, int status)
{
    if (tag)
        WriteLog("RESTful return {%s}: %i\n", tag, status);
    else
        WriteLog("RESTful status_code: %i\n", status);
}

void ShowFailure(const ConfigData& settings, const std::u16string& key)
{
    AppMessageBox(GetLangText(settings.langId, key), GetLangText(settings.langId, kCaptionError), MB_ICONERROR);
}

void AddAuthorization(web::http::http_request& request, RestClientContext& context, AuthorizationForm form)
{
    auto& headers = request.headers();
    // Adding to an existing header appends ", " and the value: C+P is one header.
    switch (form) {
    case AuthorizationForm::Bearer: headers.add("Authorization", WideToUtf8(context.AuthorizationValue())); break;
    case AuthorizationForm::Refresh:
        headers.add("Authorization", WideToUtf8(context.RefreshAuthorizationValue()));
        break;
    case AuthorizationForm::Channel:
        headers.add("Authorization", WideToUtf8(context.ChannelAuthorizationValue()));
        break;
    case AuthorizationForm::ChannelAndBasic:
        headers.add("Authorization", WideToUtf8(context.ChannelAuthorizationValue()));
        headers.add("Authorization", WideToUtf8(context.BasicAuthorizationValue()));
        break;
    }
}

// Waits for one step of the exchange; whatever the task ends with is left to its get().
template <typename T>
void WaitForTask(const pplx::task<T>& task)
{
    ReplyWaiter waiter;
    {
        std::lock_guard lock(g_waiterMutex);
        waiter = g_replyWaiter;
    }
    if (waiter) {
        auto whenReplied = [&task](std::function<void()> callback) {
            task.then([callback = std::move(callback)](pplx::task<T>) { callback(); });
        };
        if (waiter(whenReplied))
            return;
    }
    task.wait();
}

// The reply of a sent request as the pattern reads it: the status logged as it arrives, then
// the body of a 200 reply as JSON, or null for any other status (its text logged) and for a
// transfer that failed (logged). Bodies are read through the reply bound; a longer one, and a
// redirect, are cut off at once. A body of more values than a reply holds is not parsed. The
// calling thread waits for each step itself: every step handed on to another thread would cost
// the call a thread switch.
value AwaitReply(const pplx::task<http_response>& sent, const char* tag, ServiceCallResult& result,
                 const RequestCancellation& request)
{
    const auto waitForPiece = [](const pplx::task<std::size_t>& piece) { WaitForTask(piece); };
    try {
        const http_response response =
            AwaitResponse(sent, request, [](const pplx::task<http_response>& head) { WaitForTask(head); });
        const int code = response.status_code();
        result.httpStatus = code;
        result.headers = response.headers();
        LogStatus(tag, code);
        if (code == web::http::status_codes::OK) {
            BoundedBody body = ReadBoundedBody(response, kMaxReplyBytes, OverBound::Refuse, request, waitForPiece);
            if (body.cut) {
                WriteLog("RESTful reply larger than %zu bytes: not read\n", kMaxReplyBytes);
                return value::null();
            }
            // Refuses a body that is not JSON by type, as the library reads replies.
            std::optional<value> json = BoundedBodyAsJson(response, std::move(body.bytes), result.memoryReturn);
            if (!json) {
                WriteLog("RESTful reply of more than %zu values: not read\n", kMaxReplyValues);
                return value::null();
            }
            return std::move(*json);
        }
        // The reason phrase and the body or the address are the peer's texts, each cut by the
        // logger on its own: a long reason phrase leaves the body its place in the line.
        if (IsRedirectStatus(code)) {
            // Not followed. Its body is not logged: it may repeat the address with its query.
            request.CutOff();
            const std::string location = LoggableLocation(response);
            WriteLog("RESTful response: %i %s%s%s\n", code, response.reason_phrase().c_str(),
                     location.empty() ? "" : " to ", location.c_str());
        } else {
            // A body read no further is marked cut with the length it has as a whole, where the
            // reply announced it, never with the length of the part read.
            std::string text;
            bool cut = false;
            std::optional<std::size_t> length;
            try {
                BoundedBody body =
                    ReadBoundedBody(response, kLoggedBodyBytes, OverBound::KeepFirst, request, waitForPiece);
                cut = body.cut;
                length = body.length;
                text = BodyAsText(response, std::move(body.bytes));
            } catch (const std::exception&) {
            }
            const LoggedTextPart logged = LogTextPart(text, cut, length);
            WriteLog("RESTful response: %i %s %s%s\n", code, response.reason_phrase().c_str(), logged.kept.c_str(),
                     logged.mark.c_str());
        }
    } catch (const web::http::http_exception& e) {
        WriteLog("http_exception: %s\n", e.what());
    } catch (const pplx::task_canceled&) {
        WriteLog("http_exception: %s\n", "Operation canceled");
    }
    return value::null();
}

ServiceCallResult CancelledCall()
{
    ServiceCallResult result;
    result.outcome = ServiceCallOutcome::Cancelled;
    return result;
}

}  // namespace

RestClientContext MakeRestClientContext(const ConfigData& settings)
{
    RestClientContext context;
    context.relyingParty = Utf8ToWide(settings.restAPI.channel_code);
    context.SetLanguage(settings.langId);
    return context;
}

void ReportServiceError(int langId, const RestResponse& response)
{
    const std::string description = WideToUtf8(response.errorDescription);
    WriteLog("Error: %i. Message: %s\n", response.error, description.c_str());
    // The service's text is shown as text, never as markup of the message box.
    AppMessageBox(EscapeHtmlText(response.errorDescription), GetLangText(langId, kCaptionError), MB_ICONERROR);
}

void InstallReplyWaiter(ReplyWaiter waiter)
{
    std::lock_guard lock(g_waiterMutex);
    g_replyWaiter = std::move(waiter);
}

void SetServiceTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout)
{
    g_testTimeoutMs = timeout ? timeout->count() : 0;
}

std::chrono::milliseconds ServiceRequestTimeout()
{
    const long long ms = g_testTimeoutMs.load();
    return ms > 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds(kServiceRequestTimeout);
}

ServiceCallResult CallService(ServiceOperation operation, const ConfigData& settings, const RestClientContext& context,
                              const ServiceCallOptions& options)
{
    ServiceClient client;
    return CallService(client, operation, settings, context, options);
}

ServiceCallResult CallService(ServiceClient& serviceClient, ServiceOperation operation, const ConfigData& settings,
                              const RestClientContext& callerContext, const ServiceCallOptions& options)
{
    ServiceCallResult result;
    if (!HasServiceUrl(settings)) {
        // No address is built in: with none named, nothing goes anywhere, and the user is told
        // what the installation lacks.
        WriteLog("No signing service address: nothing sent\n");
        if (options.showFailure && !options.cancellation.is_canceled())
            ShowFailure(settings, kErrorNoSigningService);
        return result;
    }
    std::u16string failureKey;
    try {
        const OperationDescription& description = DescribeOperation(operation);
        const char* tag = options.logTag.empty() ? description.logTag : options.logTag.c_str();

        web::http::client::http_client& client = serviceClient.For(settings);

        RestClientContext context = callerContext;
        const value body = (context.*description.buildBody)();

        web::http::http_request request(web::http::methods::POST);
        request.headers().set_content_type(WideToUtf8(context.contentType));
        AddAuthorization(request, context, description.authorization);
        request.headers().add("User-Agent", serviceClient.UserAgent());
        request.set_request_uri(WideToUtf8(context.*description.path));
        request.set_body(body.serialize(), WideToUtf8(context.contentType));

        std::unique_ptr<WaitNotice> notice;
        if (options.waitNotice) {
            notice =
                ShowWaitNotice(GetLangText(settings.langId, kTextWorking), GetLangText(settings.langId, kTextWorking));
            PumpPendingMessages();
        }

        const RequestCancellation cancellation(options.cancellation, ServiceRequestTimeout());
        value json = AwaitReply(client.request(request, cancellation.Token()), tag, result, cancellation);
        serviceClient.CallEnded();
        notice.reset();
        if (options.cancellation.is_canceled())
            return CancelledCall();

        if (!json.is_null() && !json.is_object()) {
            WriteLog("RESTful reply is not a JSON object: %s\n", json.serialize().c_str());
            json = value::null();
        }
        if (json.is_null()) {
            failureKey = options.noReplyTextKey;
        } else {
            result.response.FromJson(json);
            result.reply = std::move(json);
            result.outcome = ServiceCallOutcome::Reply;
            return result;
        }
    } catch (const web::http::http_exception& e) {
        WriteLog("http_exception: %s\n", e.what());
        result = ServiceCallResult{};
        result.outcome = ServiceCallOutcome::HttpException;
        failureKey = options.exceptionTextKey;
    } catch (const std::exception& e) {
        WriteLog("exception: %s\n", e.what());
        result = ServiceCallResult{};
        result.outcome = ServiceCallOutcome::OtherException;
        failureKey = options.exceptionTextKey;
    }
    if (options.cancellation.is_canceled())
        return CancelledCall();
    if (options.showFailure)
        ShowFailure(settings, failureKey);
    return result;
}
