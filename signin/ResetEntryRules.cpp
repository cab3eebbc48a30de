#include "signin/ResetEntryRules.h"

namespace {

bool OutOfRange(const std::u16string& text, std::size_t low, std::size_t high)
{
    return text.size() < low || text.size() > high;
}

}  // namespace

std::optional<ResetEntryProblem> CheckResetEntry(int mode, const std::u16string& first, const std::u16string& second,
                                                 const std::u16string& confirmation)
{
    if (mode == 1) {
        if (first.empty())
            return ResetEntryProblem{u"292=", {}, {}};
        if (OutOfRange(first, 8, 32))
            return ResetEntryProblem{u"207=", 8, 32};
        if (second.empty())
            return ResetEntryProblem{u"229=", {}, {}};
        if (second == first)
            return ResetEntryProblem{u"295=", {}, {}};
        if (confirmation.empty())
            return ResetEntryProblem{u"230=", {}, {}};
        if (confirmation != second)
            return ResetEntryProblem{u"228=", {}, {}};
        if (OutOfRange(second, 8, 32))
            return ResetEntryProblem{u"207=", 8, 32};
        return std::nullopt;
    }
    if (first.empty())
        return ResetEntryProblem{u"267=", {}, {}};
    if (OutOfRange(first, 4, 16))
        return ResetEntryProblem{u"221=", 4, 16};
    if (second.empty())
        return ResetEntryProblem{u"249=", {}, {}};
    if (confirmation.empty())
        return ResetEntryProblem{u"250=", {}, {}};
    if (confirmation != second)
        return ResetEntryProblem{u"251=", {}, {}};
    if (OutOfRange(second, 8, 32))
        return ResetEntryProblem{u"247=", 8, 32};
    return std::nullopt;
}
