/*
 * Builds reply bodies of an exact byte size. Repeated packs a list or object with copies of one
 * small element, as many as fit or as many as a value count allows, and fills the rest with blanks
 * or a "pad" text; ManySmallValues calls it for three element kinds. OneTextInOtherCharsets writes
 * its pad text in Latin-1 and in UTF-16 through AsciiInUtf16. CredentialListWithChains builds its
 * list from what the local service returns.
 */
#include "LargeReplies.h"

#include <algorithm>
#include <stdexcept>

#include "tests/localservice/protocol/ProtocolClient.h"

namespace kestrum::test {

namespace {

// {"error":0,"certs":<open>e,e,...,e<close>} of exactly `bytes` bytes, blanks filling the rest;
// or with `values`, {"error":0,"certs":<open>e,...,e<close>,"pad":"xx...x"} holding that many
// values when each element `e` is `valuesEach` of them.
std::string Repeated(std::size_t bytes, std::optional<std::size_t> values, const std::string& open,
                     const std::string& element, std::size_t valuesEach, const std::string& close)
{
    const std::string head = "{\"error\":0,\"certs\":" + open;
    const std::string tail = close + (values ? ",\"pad\":\"\"}" : "}");
    const std::size_t room = bytes - head.size() - tail.size();
    // n elements with commas between them take n*(size+1)-1 bytes, so n = (room+1)/(size+1).
    // Example: bytes 100 and element "0" give a head of 20 bytes and a tail of 2, so room is 78
    // and count is 39. Those 39 elements use 77 bytes, leaving 1 blank. With values 1007, count is
    // capped at 1000.
    std::size_t count = (room + 1) / (element.size() + 1);
    // Besides the elements: the reply, "error" and its 0, "certs" and its list, "pad" and its text.
    if (values)
        count = std::min(count, (*values - 7) / valuesEach);
    std::string body = head;
    body.reserve(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            body += ',';
        body += element;
    }
    // Fills to exactly `bytes`: the blanks or x's make up what the whole elements left over, such
    // as the one blank above. With values, the x's go inside the pad text, whose quotes the tail
    // already counted.
    const std::size_t rest = bytes - body.size() - tail.size();
    if (values)
        return body + close + ",\"pad\":\"" + std::string(rest, 'x') + "\"}";
    return body + std::string(rest, ' ') + tail;
}

}  // namespace

std::vector<LargeReply> ManySmallValues(std::size_t bytes, std::optional<std::size_t> values)
{
    return {
        {"[\"\",\"\",...]", Repeated(bytes, values, "[", "\"\"", 1, "]")},
        {"[0,0,...]", Repeated(bytes, values, "[", "0", 1, "]")},
        {"{\"0\":0,...}", Repeated(bytes, values, "{", "\"0\":0", 2, "}")},
    };
}

std::string AsciiInUtf16(const std::string& text, bool bigEndian)
{
    std::string units;
    units.reserve(2 * text.size());
    for (const char c : text)
        units += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return units;
}

std::vector<EncodedReply> OneTextInOtherCharsets(std::size_t bytes)
{
    const std::string head = "{\"error\":0,\"pad\":\"";
    const std::string tail = "\"}";
    std::vector<EncodedReply> replies;
    const std::size_t latin1 = bytes - head.size() - tail.size();
    replies.push_back({"one text of U+00FF in Latin-1", "application/json; charset=iso-8859-1",
                       head + std::string(latin1, '\xFF') + tail, "\xC3\xBF", latin1});
    // The mark takes two bytes and every unit two. So 1000 bytes hold 499 units: 20 of head and
    // tail and 479 of pad. An odd byte count leaves one byte unused.
    const std::size_t marked = (bytes - 2) / 2 - head.size() - tail.size();
    std::string body = "\xFF\xFE" + AsciiInUtf16(head);
    for (std::size_t i = 0; i < marked; ++i)
        body += "\xFD\xFF";
    replies.push_back({"one text of U+FFFD in UTF-16", "application/json; charset=utf-16", body + AsciiInUtf16(tail),
                       "\xEF\xBF\xBD", marked});
    const std::size_t unmarked = bytes / 2 - head.size() - tail.size();
    body = AsciiInUtf16(head, true);
    for (std::size_t i = 0; i < unmarked; ++i)
        body += "\xFF\xFD";
    replies.push_back({"one text of U+FFFD in UTF-16BE", "application/json; charset=utf-16be",
                       body + AsciiInUtf16(tail, true), "\xEF\xBF\xBD", unmarked});
    return replies;
}

std::string CredentialListWithChains(const LocalService& service, std::size_t count)
{
    using web::json::value;
    const ProtocolClient client(service);
    const std::string bearer = ProtocolClient::Bearer(client.SignIn("an.nguyen", "Demo@2024pw"));
    const ProtocolReply list = client.Post("credentials/list", ProtocolClient::Base(), bearer);
    // An empty list is refused too, which also keeps the modulo below from dividing by zero.
    if (list.Error() != 0 || list.json.at("certs").size() == 0)
        throw std::runtime_error("credentials/list failed: " + list.text);
    std::vector<value> entries;
    for (const value& listed : list.json.at("certs").as_array()) {
        value info = ProtocolClient::Base();
        info["credentialID"] = listed.at("credentialID");
        info["certificates"] = value::string("chain");
        info["certInfo"] = value::boolean(true);
        const ProtocolReply details = client.Post("credentials/info", info, bearer);
        if (details.Error() != 0)
            throw std::runtime_error("credentials/info failed: " + details.text);
        value entry = listed;
        entry["cert"] = details.json.at("cert");
        entries.push_back(entry);
    }
    value certs = value::array(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Cycles through the listed credentials and makes each ID unique by its index: with 2
        // listed, A and B, and count 3, the IDs are A-0, B-1 and A-2.
        value entry = entries[i % entries.size()];
        entry["credentialID"] = value::string(entry.at("credentialID").as_string() + "-" + std::to_string(i));
        certs[i] = entry;
    }
    value reply = value::object();
    reply["error"] = value::number(0);
    reply["certs"] = certs;
    return reply.serialize();
}

}  // namespace kestrum::test
