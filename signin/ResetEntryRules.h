#pragma once
// The checks of the two-value entry dialog (CResetPW) on OK, in their order: the first that
// fails names the message to show; all passed gives nothing.
#include <optional>
#include <string>

struct ResetEntryProblem {
    std::u16string key;            // language key of the message
    std::optional<int> low, high;  // the numbers the text is formatted with, when it has them

    bool operator==(const ResetEntryProblem&) const = default;
};

// `mode` 1: change (the first value is the current secret); any other: reset (a one-time code).
std::optional<ResetEntryProblem> CheckResetEntry(int mode, const std::u16string& first, const std::u16string& second,
                                                 const std::u16string& confirmation);
