#pragma once
// Replies as large as the reply bound lets through, as JSON objects of a credential list's form
// ({"error":0,"certs":...}): made of many small values, which a server would send to make the
// program's parsed reply many times its bytes; and the largest real one, a list of many
// credentials each with its certificate chain.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/localservice/LocalService.h"

namespace kestrum::test {

struct LargeReply {
    std::string name;
    std::string body;
};

// Bodies of exactly `bytes` bytes: "certs" holds as many empty strings, zeros or members
// ("0":0) as fit, or, with `values`, as many as make the reply hold that many values (member
// names counted) with a string "pad" after them filling the rest.
std::vector<LargeReply> ManySmallValues(std::size_t bytes, std::optional<std::size_t> values = std::nullopt);

// A credential list of `count` credentials made from what `service` gives the demo user
// an.nguyen: the entries of its list, each with the "cert" of its credentials/info reply (the
// certificate chain and the certificate's details) and a credential ID of its own.
std::string CredentialListWithChains(const LocalService& service, std::size_t count);

}  // namespace kestrum::test
