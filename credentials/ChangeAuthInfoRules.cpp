#include "credentials/ChangeAuthInfoRules.h"

#include "core/InputChecks.h"

ChangeAuthInfoTexts ChangeAuthInfoTextKeys(int kind, int step)
{
    if (kind == 0)
        return step == 0 ? ChangeAuthInfoTexts{u"122=", u"74=", u"75=", u"69=", u"84=", u""}
                         : ChangeAuthInfoTexts{u"76=", u"77=", u"78=", u"79=", u"84=", u"44="};
    return step == 0 ? ChangeAuthInfoTexts{u"123=", u"137=", u"138=", u"69=", u"84=", u""}
                     : ChangeAuthInfoTexts{u"139=", u"140=", u"141=", u"79=", u"84=", u"44="};
}

std::optional<ChangeAuthInfoProblem> CheckChangeAuthInfo(int kind, int step, const std::u16string& first,
                                                         const std::u16string& second)
{
    if (step == 0) {
        if (second.empty())
            return ChangeAuthInfoProblem{kind == 0 ? u"272=" : u"293=", false, false};
        const bool valid = kind == 0 ? IsValidEmail(second) : IsValidPhoneNumber(second);
        if (!valid)
            return ChangeAuthInfoProblem{kind == 0 ? u"270=" : u"271=", false, true};
        return std::nullopt;
    }
    const auto badLength = [](const std::u16string& code) { return code.size() < 4 || code.size() > 16; };
    if (badLength(first) || badLength(second))
        return ChangeAuthInfoProblem{u"221=", true, false};
    return std::nullopt;
}

std::u16string TrimSpace(const std::u16string& text)
{
    const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
