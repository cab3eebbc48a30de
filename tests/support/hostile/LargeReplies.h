#pragma once
// Replies as large as the reply bound lets through, as JSON objects of a credential list's form
// ({"error":0,"certs":...}): made of many small values, which a server would send to make the
// program's parsed reply many times its bytes; one long text in a charset that the library
// converts to UTF-8, where it grows; and the largest real one, a list of many credentials each
// with its certificate chain.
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

// A reply in a charset other than UTF-8: its Content-Type, its bytes, and what its "pad" holds
// once read, `padLength` times the character `padCharacter` (in UTF-8).
struct EncodedReply {
    std::string name;
    std::string contentType;
    std::string body;
    std::string padCharacter;
    std::size_t padLength = 0;
};

// ASCII `text` as UTF-16 units, little-endian or big-endian, without a byte-order mark.
std::string AsciiInUtf16(const std::string& text, bool bigEndian = false);

// Bodies of exactly `bytes` bytes, {"error":0,"pad":"..."}, whose "pad" is one text of the
// character that grows most in UTF-8: U+00FF in Latin-1 (one byte, two in UTF-8), U+FFFD in
// UTF-16 (two bytes, three in UTF-8), after a byte-order mark and in big-endian order without one.
std::vector<EncodedReply> OneTextInOtherCharsets(std::size_t bytes);

// A credential list of `count` credentials made from what `service` gives the demo user
// an.nguyen: the entries of its list, each with the "cert" of its credentials/info reply (the
// certificate chain and the certificate's details) and a credential ID of its own.
std::string CredentialListWithChains(const LocalService& service, std::size_t count);

}  // namespace kestrum::test
