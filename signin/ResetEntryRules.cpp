/*
 * Checks the entry dialog's values in a fixed order and gives the first problem as a language key,
 * with the length bounds when its message is formatted with them.
 */
#include "signin/ResetEntryRules.h"

#include "core/TextKeys.h"

namespace {

bool OutOfRange(const std::u16string& text, std::size_t low, std::size_t high)
{
    // Both bounds are inclusive: with 8 and 32, lengths 8 and 32 pass while 7 and 33 fail; size
    // counts UTF-16 code units, not characters.
    return text.size() < low || text.size() > high;
}

}  // namespace

std::optional<ResetEntryProblem> CheckResetEntry(int mode, const std::u16string& first, const std::u16string& second,
                                                 const std::u16string& confirmation)
{
    if (mode == 1) {
        if (first.empty())
            return ResetEntryProblem{kErrorEnterCurrentPassphrase, {}, {}};
        if (OutOfRange(first, 8, 32))
            return ResetEntryProblem{kErrorPassphraseLength, 8, 32};
        if (second.empty())
            return ResetEntryProblem{kErrorEnterNewPassphrase, {}, {}};
        // Compared before the confirmation is looked at, so an unchanged new value is reported
        // even when the confirmation is still empty.
        if (second == first)
            return ResetEntryProblem{kErrorPassphraseUnchanged, {}, {}};
        if (confirmation.empty())
            return ResetEntryProblem{kErrorConfirmNewPassphrase, {}, {}};
        if (confirmation != second)
            return ResetEntryProblem{kErrorPassphraseMismatch, {}, {}};
        if (OutOfRange(second, 8, 32))
            return ResetEntryProblem{kErrorPassphraseLength, 8, 32};
        return std::nullopt;
    }
    // Any mode but 1 is a reset: the first value is the one-time code, 4 to 16 code units long.
    if (first.empty())
        return ResetEntryProblem{kErrorEnterCode, {}, {}};
    if (OutOfRange(first, 4, 16))
        return ResetEntryProblem{kErrorCodeLength, 4, 16};
    if (second.empty())
        return ResetEntryProblem{kErrorEnterNewPassword, {}, {}};
    if (confirmation.empty())
        return ResetEntryProblem{kErrorConfirmNewPassword, {}, {}};
    if (confirmation != second)
        return ResetEntryProblem{kErrorPasswordMismatch, {}, {}};
    if (OutOfRange(second, 8, 32))
        return ResetEntryProblem{kErrorPasswordLength, 8, 32};
    return std::nullopt;
}
