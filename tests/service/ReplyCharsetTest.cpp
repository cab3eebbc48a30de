// A JSON body in Latin-1 or UTF-16 is read to the same value, or refused with the same error, as
// the HTTP library's own extract_json reads it: the library is the oracle. The rows reach each
// turn of the conversion: byte-order marks, byte orders, an odd last byte, surrogates whole,
// broken or split between two pieces of the conversion, and the charsets and types that the
// library reads itself or refuses.
#include <gtest/gtest.h>

#include <cpprest/http_msg.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/BoundedReply.h"
#include "tests/support/hostile/LargeReplies.h"

namespace {

using namespace std::string_literals;  // texts with NUL bytes

struct Row {
    std::string name;
    std::string contentType;  // none: no Content-Type
    std::string body;
    std::string outcome;  // how the library's reading begins: "value", "json_exception" ...
};

web::http::http_response Reply(const Row& row, const std::vector<unsigned char>& bytes)
{
    web::http::http_response reply(web::http::status_codes::OK);
    reply.set_body(bytes);
    reply.headers().remove(web::http::header_names::content_type);
    if (!row.contentType.empty())
        reply.headers().set_content_type(row.contentType);
    return reply;
}

std::string Outcome(const std::function<web::json::value()>& read)
{
    try {
        return "value " + read().serialize();
    } catch (const web::http::http_exception& e) {
        return std::string("http_exception ") + e.what();
    } catch (const web::json::json_exception& e) {
        return std::string("json_exception ") + e.what();
    } catch (const std::range_error& e) {
        return std::string("range_error ") + e.what();
    }
}

std::string Le(const std::string& text)
{
    return kestrum::test::AsciiInUtf16(text);
}

std::string Be(const std::string& text)
{
    return kestrum::test::AsciiInUtf16(text, true);
}

TEST(ReplyCharset, AJsonBodyIsReadAsTheLibraryReadsIt)
{
    const std::string json = "application/json; charset=";
    // U+1F600 as a surrogate pair, and each half on its own.
    const std::string pairLe = "\x3D\xD8\x00\xDE"s, pairBe = "\xD8\x3D\xDE\x00"s;
    // A pair whose halves fall into two pieces of the conversion (64 Ki units each).
    const std::string split = "{\"a\":\"" + std::string(65535 - 6, 'x');
    const std::vector<Row> rows = {
        {"Latin-1", json + "iso-8859-1", "{\"a\":\"caf\xE9 \xFF\xA0\x80\"}", "value"},
        {"Latin-1 named in capitals, quoted", "application/json; charset=\"ISO-8859-1\"", "[\"\xE9\"]", "value"},
        {"Latin-1, a control character in a text", json + "iso-8859-1", "[\"\x01\xFF\"]", "json_exception"},
        {"Latin-1, not JSON", json + "iso-8859-1", "{\"a\":\xFF}", "json_exception"},
        {"Latin-1 as text/plain", "text/plain; charset=iso-8859-1", "{}", "http_exception"},
        {"Latin-1 of another JSON type", "text/javascript; charset=iso-8859-1", "[\"\xFF\"]", "value"},
        {"Latin-1, empty", json + "iso-8859-1", "", "value"},
        {"UTF-16, little-endian mark", json + "utf-16", "\xFF\xFE" + Le("[\"") + pairLe + Le("\xE9\"]"), "value"},
        {"UTF-16, big-endian mark", json + "utf-16", "\xFE\xFF" + Be("[\"") + pairBe + Be("\"]"), "value"},
        {"UTF-16, no mark", json + "utf-16", Be("{\"a\":[1,2]}"), "value"},
        {"UTF-16, a mark alone", json + "utf-16", "\xFF\xFE", "json_exception"},
        {"UTF-16, one byte", json + "utf-16", "[", "json_exception"},
        {"UTF-16LE, an odd last byte", json + "utf-16le", Le("[1]") + "x", "value"},
        {"UTF-16LE, with a mark", json + "utf-16le", "\xFF\xFE" + Le("[1]"), "json_exception"},
        {"UTF-16BE", json + "UTF-16BE", Be("[\"") + pairBe + Be("\"]"), "value"},
        {"UTF-16LE, a high surrogate last", json + "utf-16le", Le("[\"") + "\x3D\xD8", "range_error"},
        {"UTF-16LE, a high surrogate before another unit", json + "utf-16le", Le("[\"") + "\x3D\xD8" + Le("\"]"),
         "range_error"},
        {"UTF-16LE, a low surrogate alone", json + "utf-16le", Le("[\"") + "\x00\xDE"s + Le("\"]"), "value"},
        {"UTF-16LE, a pair split between two pieces", json + "utf-16le", Le(split) + pairLe + Le("\"}"), "value"},
        {"UTF-16LE, an unpaired high surrogate ending a piece", json + "utf-16le", Le(split) + "\x3D\xD8" + Le("\"}"),
         "range_error"},
        {"UTF-8", json + "utf-8", "[\"\xC3\xA9\"]", "value"},
        {"another charset", json + "koi8-r", "[1]", "http_exception"},
        {"no Content-Type", "", "[1]", "value"},
    };
    for (const Row& row : rows) {
        const std::vector<unsigned char> bytes(row.body.begin(), row.body.end());
        const std::string library = Outcome([&] { return Reply(row, bytes)._get_impl()->_extract_json(false); });
        EXPECT_EQ(library.compare(0, row.outcome.size(), row.outcome), 0) << row.name << ": " << library;
        EXPECT_EQ(Outcome([&] { return BodyAsJson(Reply(row, {}), bytes); }), library) << row.name;
    }
}

}  // namespace
