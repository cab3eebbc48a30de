// The local signing service's demo data is what a user of the demo types back: every contact
// passes the program's own checks, so that every flow accepts it.
#include "core/InputChecks.h"
#include "core/TextConversion.h"
#include "tests/support/localservice/LocalService.h"

#include <gtest/gtest.h>

namespace {

using web::json::value;

TEST(DemoDataTest, EveryContactPassesTheProgramsChecks)
{
    const value data = kestrum::test::LocalService::DemoData();
    int phones = 0;
    const auto check = [&](const value& holder, const char* emailKey, const char* phoneKey) {
        const std::string email = holder.has_string_field(emailKey) ? holder.at(emailKey).as_string() : "";
        const std::string phone = holder.has_string_field(phoneKey) ? holder.at(phoneKey).as_string() : "";
        if (!email.empty()) {
            EXPECT_TRUE(IsValidEmail(Utf8ToWide(email))) << email;
        }
        if (!phone.empty()) {
            ++phones;
            EXPECT_TRUE(IsValidPhoneNumber(Utf8ToWide(phone))) << phone;
        }
    };
    for (const auto& user : data.at("users").as_array()) {
        check(user.at("ownerInfo"), "email", "phone");
        for (const auto& credential : user.at("credentials").as_array())
            check(credential, "authorizationEmail", "authorizationPhone");
    }
    EXPECT_GT(phones, 0);
}

}  // namespace
