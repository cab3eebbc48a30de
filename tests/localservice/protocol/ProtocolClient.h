// A plain HTTP client of the protocol for the service's own tests: POSTs JSON bodies with the
// Authorization values the tests give, and builds the bodies the protocol defines.
#pragma once

#include <string>

#include <cpprest/json.h>

#include "tests/support/localservice/LocalService.h"

namespace kestrum::test {

struct ProtocolReply {
    int status = 0;
    std::string contentType;
    std::string text;
    web::json::value json;  // null when the body is not JSON

    int Error() const;  // "error", or -1 when absent
};

class ProtocolClient {
public:
    explicit ProtocolClient(const LocalService& service) : m_service(service) {}

    ProtocolReply Post(const std::string& operation, const web::json::value& body,
                       const std::string& authorization = {}) const;
    // The same with the body's text as it is, JSON or not.
    ProtocolReply PostText(const std::string& operation, const std::string& body,
                           const std::string& authorization = {}) const;
    ProtocolReply Get(const std::string& pathAndQuery) const;  // any path of the service

    std::string Channel() const;  // a fresh, valid "SSL2 ..." value
    std::string ChannelAndBasic(const std::string& user, const std::string& password,
                                const std::string& userType = "USERNAME") const;

    // Bodies, members as the protocol names them.
    web::json::value PreLoginBody(const std::string& user, const std::string& userType = "USERNAME",
                                  bool ssoInfo = true) const;
    web::json::value LoginBody() const;
    static web::json::value ApprovalBlock();
    static web::json::value Base(const web::json::value& extra = web::json::value::object());

    // A password sign-in that must succeed; returns the reply.
    web::json::value SignIn(const std::string& user, const std::string& password,
                            const std::string& userType = "USERNAME") const;
    static std::string Bearer(const web::json::value& signInReply);

private:
    const LocalService& m_service;
};

}  // namespace kestrum::test
