/*
 * Reads the form-encoded query of the provider's redirect. ParseRedirectQuery splits it on '&' and
 * then on the first '=', and FormDecode undoes '+' and '%XX' in each name and value. Only code,
 * state and error are kept, each at most once and only as UTF-8. Any unreadable piece rejects the
 * whole query.
 */
#include "signin/RedirectQuery.h"

#include <stdexcept>

#include "core/TextConversion.h"

namespace {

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

// Utf8ToWide throws range_error on bytes that are not UTF-8; the caught throw is the check itself.
bool IsUtf8(const std::string& text)
{
    try {
        (void)Utf8ToWide(text);
        return true;
    } catch (const std::range_error&) {
        return false;
    }
}

}  // namespace

std::optional<std::string> FormDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // A '%' needs two more characters: for "%4" (size 2, i = 0), 0 + 2 >= 2 rejects it,
            // while "%41" passes and yields byte 0x41.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // Any byte, NUL included, may come out here; the UTF-8 check is made later, and only
            // for the three kept names.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<RedirectParameters> ParseRedirectQuery(std::string_view query)
{
    RedirectParameters parameters;
    bool seenCode = false, seenState = false, seenError = false;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // An empty pair, as left by a trailing '&' or by "&&", is skipped.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const auto equals = pair.find('=');
        const auto name = FormDecode(pair.substr(0, equals));
        // A pair without '=' gives an empty value, so a bare "code" sets an empty code.
        const auto value = FormDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!name || !value)
            return std::nullopt;
        std::string* target = nullptr;
        bool* seen = nullptr;
        if (*name == "code") {
            target = &parameters.code;
            seen = &seenCode;
        } else if (*name == "state") {
            target = &parameters.state;
            seen = &seenState;
        } else if (*name == "error") {
            target = &parameters.error;
            seen = &seenError;
        } else {
            continue;  // other members of the answer (scope, session state, ...) are not used
        }
        // A repeated name rejects the query rather than letting a later value replace the first.
        if (*seen || !IsUtf8(*value))
            return std::nullopt;
        *seen = true;
        *target = *value;
    }
    return parameters;
}
