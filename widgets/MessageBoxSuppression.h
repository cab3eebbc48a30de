#pragma once
// The message box's do-not-show-again values. They live in a per-user settings file in place
// of the registry key "Software\<company>\<program>\PPMessageBox"; the program itself never
// asks for that option, so the file is only written by boxes that do.

#include <optional>
#include <string>

// Value name "<prefix><message id>"; nothing for an empty prefix or a missing value.
std::optional<unsigned> ReadMessageBoxSuppression(const std::u16string& prefix, const std::u16string& company,
                                                  unsigned messageId);
// A failed store is ignored, as a failed registry write was.
void StoreMessageBoxSuppression(const std::u16string& prefix, const std::u16string& company, unsigned messageId,
                                unsigned value);
