/*
 * Builds the named malformed replies for one content type: each begins with the same status line
 * and Content-Type, and LoopbackHttpServer::Endless continues it without end.
 */
#include "MalformedReplies.h"

namespace kestrum::test {

std::vector<MalformedReply> MalformedReplies(const std::string& contentType)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\n";
    // Ends the head as a chunked reply with Connection: close, so the only framing left is the
    // chunk-size line taken from `size`.
    const auto chunk = [&](const std::string& size) {
        return LoopbackHttpServer::Endless(head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + size
                                           + "\r\n");
    };
    // Header lines of 8 KB, as real servers allow one.
    LoopbackHttpServer::EndlessBody headerLines;
    headerLines.headerLines = true;
    headerLines.pieceBytes = std::size_t{8} * 1024;
    return {
        {"endless header block", LoopbackHttpServer::Endless(head, headerLines)},
        {"endless header block after an interim reply",
         LoopbackHttpServer::Endless("HTTP/1.1 100 Continue\r\n\r\n" + head, headerLines)},
        {"chunk of 7fffffff", chunk("7fffffff")},
        {"chunk of 7ffffffd", chunk("7ffffffd")},
        {"chunk of ffffffffffffffff", chunk("ffffffffffffffff")},
        {"chunk of 10000000000000000", chunk("10000000000000000")},
        {"chunk of -5", chunk("-5")},
        {"chunk of zz", chunk("zz")},
    };
}

}  // namespace kestrum::test
