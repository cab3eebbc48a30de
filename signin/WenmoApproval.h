#pragma once
// The mobile-app approval: the challenge and its digest, the approval request held by the
// service until the user answers in the app, and the process-wide state of the one approval
// that may run at a time.
#include <array>
#include <atomic>
#include <functional>
#include <string>

#include <pplx/pplxtasks.h>

#include "core/ConfigData.h"
#include "service/RestClientContext.h"
#include "service/RestResponse.h"

// Outcome of the last approval: 0 a reply was parsed, 1 no usable reply (status other than
// 200, transport failure, cancelled), 2 any other failure.
extern std::atomic<int> g_approvalResult;

// Appends `size` / 2 + 1 two-digit lower-case hexadecimal numbers, 0 to size / 2 each once in a
// random order, to the NUL-terminated text in `buffer` (which must have room for them).
void AppendRandomHexString(char16_t* buffer, int size);

// The challenge text's digest: SHA-256 of its first 16 characters as UTF-16LE.
std::array<unsigned char, 32> ChallengeDigest(const std::u16string& challenge);

// A fresh challenge, as the workers make one per approval.
std::u16string MakeApprovalChallenge();

// Fills the approval fields of a context from a digest: "rpName", "hashAlgorithmOID",
// "hashes", then the notification texts in the language `langId`, and the via-SSO flag.
void FillApprovalFields(RestClientContext& context, const std::array<unsigned char, 32>& digest, int langId,
                        bool viaSso);

void StoreApprovalContext(const RestClientContext& context);
RestResponse CopyApprovalResponse();

// Cancels the pending approval request (the wait dialog's Cancel and close).
void CancelApproval();

// The approval request itself, as the wait dialog's worker runs it: posts the context stored by
// StoreApprovalContext to the service of `settings`, waits (cancellable) and sets
// g_approvalResult and the response. Returns when it has finished.
void RunApprovalRequest(const ConfigData& settings);

// One approval: stores the context, resets the result and the cancellation, shows the wait
// through `showWait` (given the two display texts ":\t" + name and ":\t" + code), then
// reports the result and returns the response.
RestResponse RunWenmoApproval(const RestClientContext& context, int& result, const std::u16string& applicationName,
                              const std::u16string& verificationCode,
                              const std::function<void(const std::u16string&, const std::u16string&)>& showWait);
