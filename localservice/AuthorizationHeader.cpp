/*
 * Splits an Authorization header into its SSL2, Basic and Bearer forms, and decodes the text of a
 * Basic form. ParseAuthorization walks the header one comma at a time and trims each part. It
 * lowercases the scheme word and stores the rest in that scheme's slot, marking the result
 * malformed on an unknown or repeated scheme. DecodeBasic strictly base64-decodes the stored Basic
 * text and cuts it at its first two colons.
 */
#include "localservice/AuthorizationHeader.h"

#include <cctype>

#include "localservice/Base64Text.h"

namespace localservice {

namespace {

// Only spaces and tabs are dropped, at both ends; other whitespace stays.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Each byte is cast to unsigned char before std::tolower, since a negative char value there is
// undefined.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

AuthorizationForms ParseAuthorization(std::string_view header)
{
    AuthorizationForms forms;
    // None of the three credentials holds a comma, so the header splits at each comma.
    while (!header.empty()) {
        const auto comma = header.find(',');
        const std::string_view part = Trim(header.substr(0, comma));
        // Without a further comma the remainder is emptied, which ends the loop after this part.
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        // Empty parts, as from ", ," or a trailing comma, are skipped without marking the header
        // malformed.
        if (part.empty())
            continue;
        // Only the first space separates scheme from credential; "SSL2" alone still fills channel,
        // with an empty text.
        const auto blank = part.find(' ');
        const std::string scheme = Lower(part.substr(0, blank));
        const std::string credential(blank == std::string_view::npos ? std::string_view()
                                                                     : Trim(part.substr(blank + 1)));
        std::optional<std::string>* slot = nullptr;
        if (scheme == "ssl2")
            slot = &forms.channel;
        else if (scheme == "basic")
            slot = &forms.basic;
        else if (scheme == "bearer")
            slot = &forms.bearer;
        // A repeated scheme keeps its first credential and only sets malformed.
        if (!slot || slot->has_value()) {
            forms.malformed = true;
            continue;
        }
        *slot = credential;
    }
    return forms;
}

// Example: "t:u:p:q" gives userType "t", user "u" and password "p:q"; fewer than two colons, or
// text that is not strict base64, give nullopt.
std::optional<BasicCredentials> DecodeBasic(std::string_view base64)
{
    auto text = Base64Decode(base64);
    if (!text)
        return std::nullopt;
    const auto first = text->find(':');
    if (first == std::string::npos)
        return std::nullopt;
    const auto second = text->find(':', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    return BasicCredentials{text->substr(0, first), text->substr(first + 1, second - first - 1),
                            text->substr(second + 1)};
}

}  // namespace localservice
