// The server's end, in this process: it outlives every handler of its requests, and a scripted
// delay, however long, does not hold it up.
#include <gtest/gtest.h>

#include <memory>

#include <cpprest/http_client.h>

#include "localservice/LocalServer.h"
#include "tests/support/wait/Eventually.h"

namespace {

using web::http::methods;
using web::http::client::http_client;
using web::http::client::http_client_config;
using web::json::value;

// A reply scripted with a delay far longer than any wait of the test: the server's end answers
// it at once and only then is over.
TEST(ServerLifetimeTest, ItsEndAnswersADelayedReplyBeforeItIsOver)
{
    auto pki = std::make_shared<const localservice::TestPki>();
    auto server = std::make_unique<localservice::LocalServer>(pki, localservice::RelyingParty::Generate(*pki),
                                                              localservice::DataSet{}, localservice::ServerOptions{});
    // Answers that a loaded machine is slow to give are waited for as long as any wait of the test.
    http_client_config config;
    config.set_timeout(kestrum::test::kWaitLimit);
    http_client control(server->BaseUrl(), config);
    value entry = value::object();
    entry["operation"] = value::string("auth/preLogin");
    entry["status"] = value::number(200);
    entry["contentType"] = value::string("text/plain");
    entry["body"] = value::string("late");
    entry["delayMs"] = value::number(3600 * 1000);
    ASSERT_EQ(control.request(methods::POST, "/control/script", entry).get().status_code(), 200);

    http_client client(server->BaseUrl(), config);
    pplx::task<web::http::http_response> reply = client.request(methods::POST, "/rssp/v1/auth/preLogin", "{}");
    // The request has reached the server and waits out its delay there.
    ASSERT_TRUE(kestrum::test::Eventually([&] {
        return control.request(methods::GET, "/control/requests").get().extract_json().get().size() > 0;
    })) << "the request never arrived";

    server.reset();
    web::http::http_response response;
    ASSERT_NO_THROW(response = reply.get()) << "the server went without answering";
    EXPECT_EQ(response.status_code(), 200);
    EXPECT_EQ(response.extract_string().get(), "late");
}

}  // namespace
