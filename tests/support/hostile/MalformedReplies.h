#pragma once
// Replies that the HTTP library refuses while it reads them, before the program sees a byte of
// their body: a header block that never ends (also after an interim reply), and chunk sizes that
// are too large to hold, beyond 64 bits, negative or no number. After the head each is followed by
// bytes sent as fast as the client takes them, so that a client that believes it fills its memory.
#include <string>
#include <vector>

#include "tests/support/net/LoopbackHttpServer.h"

namespace kestrum::test {

struct MalformedReply {
    std::string name;
    LoopbackHttpServer::Reply reply;
};

// Each with status 200 and `contentType`.
std::vector<MalformedReply> MalformedReplies(const std::string& contentType);

}  // namespace kestrum::test
