/*
 * Runs one mobile-app approval at a time through process-wide state. RunWenmoApproval stores the
 * request context, clears the last response, resets g_approvalResult to 1 and installs a fresh
 * cancellation source, then hands control to showWait. RunApprovalRequest copies the stored
 * context, posts it with the current cancellation token, and publishes the response and the
 * result. CancelApproval cancels that token from the dialog's thread. One mutex guards the context
 * and response, and another guards the cancellation source.
 */
#include "signin/WenmoApproval.h"

#include <mutex>
#include <random>

#include <openssl/sha.h>

#include "core/Base64.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "service/ClientDescription.h"
#include "service/ServiceCall.h"

// Starts at 1 (no usable reply), so a read before any approval has run reports a failure rather
// than success.
std::atomic<int> g_approvalResult{1};

namespace {

// The cancellation source of the pending approval: replaced per approval, cancelled from the
// dialog's thread, read by the request's thread.
std::mutex g_cancelMutex;
pplx::cancellation_token_source g_approvalCancelSource;
std::mutex g_approvalMutex;  // the process-wide context and response

}  // namespace

// Shuffles the numbers 0 to size / 2 (each position from the last down swaps with a uniformly
// picked one at or below it), then writes each as two hex digits after the existing text. For size
// 32 that is 17 numbers and 34 characters, with 16 written as "10".
void AppendRandomHexString(char16_t* buffer, int size)
{
    std::random_device source;
    std::mt19937 generator(static_cast<std::uint32_t>(source()));
    const int count = size / 2 + 1;
    std::vector<int> numbers(count);
    for (int i = 0; i < count; ++i)
        numbers[i] = i;
    for (int i = count - 1; i > 0; --i) {
        std::uniform_int_distribution<int> pick(0, i);
        std::swap(numbers[i], numbers[pick(generator)]);
    }
    // Finds the current NUL terminator, so the digits are appended rather than overwriting the
    // text already there.
    std::size_t end = 0;
    while (buffer[end] != 0)
        ++end;
    static const char16_t digits[] = u"0123456789abcdef";
    for (int n : numbers) {
        buffer[end++] = digits[(n >> 4) & 0xF];
        buffer[end++] = digits[n & 0xF];
    }
    buffer[end] = 0;
}

std::array<unsigned char, 32> ChallengeDigest(const std::u16string& challenge)
{
    // The first 32 bytes of the wide buffer: 16 UTF-16LE code units, zero-filled beyond the text.
    unsigned char bytes[32] = {};
    for (std::size_t i = 0; i < 16 && i < challenge.size(); ++i) {
        // Low byte first, so the code unit 0x0061 becomes the bytes 0x61, 0x00; past a short
        // challenge the bytes stay zero, and all 32 are always hashed.
        bytes[2 * i] = static_cast<unsigned char>(challenge[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(challenge[i] >> 8);
    }
    std::array<unsigned char, 32> digest{};
    SHA256(bytes, sizeof bytes, digest.data());
    return digest;
}

std::u16string MakeApprovalChallenge()
{
    // Zeroed so that the append starts at an empty text; a size of 32 yields 34 characters plus
    // the NUL, well within 64.
    char16_t buffer[64] = {};
    AppendRandomHexString(buffer, 32);
    return std::u16string(buffer);
}

void FillApprovalFields(RestClientContext& context, const std::array<unsigned char, 32>& digest, int langId,
                        bool viaSso)
{
    context.rpName = BuildUserAgent();
    context.hashAlgorithmOID = HashAlgorithmOid(32);
    context.hashes = Utf8ToWide(Base64Encode(digest.data(), digest.size()));
    context.scaIdentity = GetLangText(langId, kTextProductName);
    context.notificationMessage = GetLangText(langId, kAskApproveSignIn);
    context.message = GetLangText(langId, kTextApprovalWaiting);
    context.messageCaption = GetLangText(langId, kTextProductName);
    // RunApprovalRequest reads this back to choose between the SSO and the plain login operation.
    context.loginViaSso = viaSso ? 1 : 0;
}

void StoreApprovalContext(const RestClientContext& context)
{
    std::lock_guard lock(g_approvalMutex);
    g_approvalRestClient = context;
}

RestResponse CopyApprovalResponse()
{
    std::lock_guard lock(g_approvalMutex);
    return g_approvalResponse;
}

void CancelApproval()
{
    std::lock_guard lock(g_cancelMutex);
    g_approvalCancelSource.cancel();
}

void RunApprovalRequest(const ConfigData& settings)
{
    // Copied under the lock and used after it is released, so the service call never holds
    // g_approvalMutex while it waits.
    RestClientContext context;
    {
        std::lock_guard lock(g_approvalMutex);
        context = g_approvalRestClient;
    }
    ServiceCallOptions options;
    options.waitNotice = false;  // the approval dialog is the wait
    options.showFailure = false;
    {
        std::lock_guard lock(g_cancelMutex);
        // Taken under its own mutex because RunWenmoApproval replaces the source for each
        // approval, possibly from another thread.
        options.cancellation = g_approvalCancelSource.get_token();
    }
    const ServiceOperation operation =
        context.loginViaSso == 1 ? ServiceOperation::WenmoLoginSso : ServiceOperation::WenmoLogin;
    ServiceCallResult call = CallService(operation, settings, context, options);
    // An outcome the switch does not list keeps this 1.
    int result = 1;
    switch (call.outcome) {
    case ServiceCallOutcome::Reply: result = 0; break;
    case ServiceCallOutcome::NoReply:
    case ServiceCallOutcome::HttpException:
    case ServiceCallOutcome::Cancelled: result = 1; break;
    case ServiceCallOutcome::OtherException: result = 2; break;
    }
    // Only a parsed reply replaces the response; on any failure, the empty response that
    // RunWenmoApproval reset stays.
    if (result == 0) {
        std::lock_guard lock(g_approvalMutex);
        g_approvalResponse = std::move(call.response);
    }
    // The result and the response are in place before whoever waits sees the end.
    g_approvalResult.store(result);
}

RestResponse RunWenmoApproval(const RestClientContext& context, int& result, const std::u16string& applicationName,
                              const std::u16string& verificationCode,
                              const std::function<void(const std::u16string&, const std::u16string&)>& showWait)
{
    const std::u16string first = u":\t" + applicationName;
    const std::u16string second = u":\t" + verificationCode;
    StoreApprovalContext(context);
    {
        // A key missing from this reply must not keep the value of an earlier approval.
        std::lock_guard lock(g_approvalMutex);
        g_approvalResponse = RestResponse{};
    }
    g_approvalResult.store(1);
    {
        std::lock_guard lock(g_cancelMutex);
        // A cancelled source stays cancelled, so each approval needs a new one; otherwise its
        // request would start already cancelled.
        g_approvalCancelSource = pplx::cancellation_token_source();
    }
    // The result is read as soon as this returns, so showWait must not return before the request
    // has stored it.
    showWait(first, second);
    result = g_approvalResult.load();
    return CopyApprovalResponse();
}
