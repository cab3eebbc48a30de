/*
 * Walks a format text once from left to right and lists each argument that a printf-family call
 * would take from it, so the language tests can compare texts with what their callers pass.
 */
#include "tests/lang/PrintfConversions.h"

namespace langtest {
namespace {

bool IsOneOf(char16_t c, std::u16string_view set)
{
    return set.find(c) != std::u16string_view::npos;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace

std::vector<std::string> PrintfConversions(std::u16string_view format)
{
    std::vector<std::string> result;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != u'%') {
            ++i;
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == u'%') {
            ++i;
            continue;
        }
        while (i < format.size() && IsOneOf(format[i], u"-+ #0'"))
            ++i;
        // A star width is reported before the conversion it belongs to, so "%*d" yields "*", "d".
        if (i < format.size() && format[i] == u'*') {
            result.push_back("*");
            ++i;
        }
        while (i < format.size() && IsDigit(format[i]))
            ++i;
        if (i < format.size() && format[i] == u'.') {
            ++i;
            if (i < format.size() && format[i] == u'*') {
                result.push_back("*");
                ++i;
            }
            while (i < format.size() && IsDigit(format[i]))
                ++i;
        }
        std::string length;
        while (i < format.size() && IsOneOf(format[i], u"hlLqjzt")) {
            length.push_back(static_cast<char>(format[i]));
            ++i;
        }
        // The offending character is not consumed, so scanning continues from it. In "100% failed"
        // the space is taken as a flag and 'f' as the conversion, so the result is "f", not "?".
        if (i >= format.size() || !IsOneOf(format[i], u"diouxXeEfFgGaAcspnSC")) {
            result.push_back("?");
            continue;
        }
        // Folding i into d lets %i and %d compare equal. The length modifier is kept, so "%ld"
        // reports "ld".
        const char letter = format[i] == u'i' ? 'd' : static_cast<char>(format[i]);
        result.push_back(length + letter);
        ++i;
    }
    return result;
}

}  // namespace langtest
