// The Authorization header of a protocol request, split into the forms it may carry:
// "SSL2 <channel value>", "Basic <base64>", "Bearer <token>". The password sign-in sends the
// first two in one header, joined by ", ".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace localservice {

struct BasicCredentials {
    std::string userType;
    std::string user;
    std::string password;
};

struct AuthorizationForms {
    std::optional<std::string> channel;  // text after "SSL2 " (may be empty)
    std::optional<std::string> basic;    // text after "Basic "
    std::optional<std::string> bearer;   // text after "Bearer " (scheme without regard to case)
    bool malformed = false;              // an unknown scheme or a form given twice
};

AuthorizationForms ParseAuthorization(std::string_view header);

// "userType:user:password" from the base64 of a Basic form; the password may hold ':'.
std::optional<BasicCredentials> DecodeBasic(std::string_view base64);

}  // namespace localservice
