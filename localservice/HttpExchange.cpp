/*
 * Converts between the raw text a request arrives with and the values handlers read: header lookup
 * that ignores case, percent-decoding of query and form text into ordered name/value pairs, and
 * the two Reply builders for JSON and plain bodies. ParseQuery walks the text one "&"-separated
 * part at a time and hands each name and value to PercentDecode, which uses HexValue for each
 * escape.
 */
#include "localservice/HttpExchange.h"

#include <cctype>

namespace localservice {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative
        // values.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string HttpExchange::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (EqualNoCase(key, name))
            return value;
    }
    return {};
}

Reply Reply::Json(const web::json::value& value, int status)
{
    Reply r;
    r.status = status;
    r.contentType = "application/json";
    r.body = value.serialize();
    return r;
}

Reply Reply::Text(int status, std::string text, std::string contentType)
{
    Reply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(text);
    return r;
}

std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> out;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        // The text after the first "&" becomes the next round's input; without one, the loop ends
        // after this part.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty parts, as in "a=1&&b=2" or after a trailing "&", are skipped.
        if (part.empty())
            continue;
        const auto eq = part.find('=');
        // A part without "=" such as "flag" yields ("flag", ""); only the first "=" splits, so
        // "a=b=c" gives ("a", "b=c"). Order and repeated names are kept as sent.
        if (eq == std::string_view::npos) {
            out.emplace_back(PercentDecode(part), std::string());
        } else {
            out.emplace_back(PercentDecode(part.substr(0, eq)), PercentDecode(part.substr(eq + 1)));
        }
    }
    return out;
}

}  // namespace localservice
