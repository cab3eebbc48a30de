#pragma once
// A user signed in at the local signing service, for the benchmarks that need a session.
#include <string>

#include "core/ConfigData.h"
#include "tests/support/localservice/LocalService.h"

namespace kestrum::bench {

// Settings aimed at the service with a session of `user` as the login dialog leaves it: the
// tokens of a sign-in made now, no sign-in required, no sign-in limit. Throws when the
// service refuses the sign-in.
ConfigData SignedIn(const kestrum::test::LocalService& service, const std::u16string& user = u"an.nguyen",
                    const std::u16string& password = u"Demo@2024pw");

}  // namespace kestrum::bench
