// The program's HTTP thread pool: made at its size, and enough for more calls at once than it
// has threads, since every call waits on its own thread and nothing on the pool waits.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "service/HttpThreadPool.h"
#include "service/ServiceCall.h"
#include "tests/support/localservice/HeldReplyGuard.h"
#include "tests/support/localservice/LocalService.h"
#include "tests/support/service/ServiceTestSupport.h"
#include "tests/support/settings/LocalServiceSettings.h"

namespace {

std::size_t ThreadsOfThisProcess()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST(HttpThreadPool, MoreCallsAtOnceThanThePoolHasThreadsAllEnd)
{
    const std::size_t before = ThreadsOfThisProcess();
    if (!SizeHttpThreadPool())
        GTEST_SKIP() << "the pool of this test program was made by an earlier test";
    EXPECT_EQ(before + kHttpThreads, ThreadsOfThisProcess());
    EXPECT_FALSE(SizeHttpThreadPool());

    kestrum::test::LocalService service;
    const ConfigData settings = LocalServiceSettings(service);
    constexpr std::size_t kCalls = 3 * kHttpThreads;
    for (std::size_t i = 0; i < kCalls; ++i) {
        kestrum::test::ScriptedReply reply{"credentials/list", 200, "application/json", R"({"error":0,"certs":[]})", 0};
        reply.hold = true;
        service.QueueReply(reply);
    }
    const kestrum::test::HeldReplyGuard guard(service);
    std::atomic<std::size_t> replied{0};
    std::vector<std::jthread> callers;
    for (std::size_t i = 0; i < kCalls; ++i)
        callers.emplace_back([&] {
            RestClientContext context = MakeRestClientContext(settings);
            context.accessToken = u"token";
            if (CallService(ServiceOperation::CredentialList, settings, context, Quiet()).HasReply())
                ++replied;
        });
    // Every call is under way, its reply held, before any is answered.
    EXPECT_TRUE(service.WaitForRequestsTo("credentials/list", kCalls));
    service.ReleaseHeldReplies();
    callers.clear();
    EXPECT_FALSE(guard.Released());
    EXPECT_EQ(kCalls, replied.load());
}

}  // namespace
