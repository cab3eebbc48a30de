#pragma once
// The flows of the account pages (password, sign-in lifetime, e-mail, language) as plain
// functions over the settings file, the signing service and the application message box, so
// that they run and are tested without their pages.
#include "core/ConfigData.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// ---- Language page ----
// List position of a language (1 for Vietnamese, else 0) and back.
int LanguagePosition(int langId);
int LanguageIdForPosition(int position);
// Re-reads the settings file, sets the language and saves; false when saving failed.
bool SaveLanguageChoice(int langId);

// ---- Sign-in lifetime ----
inline constexpr int kLifetimeChoices = 8;
// Minutes stored for a list position (0 outside the list).
std::int32_t LifetimeMinutesForPosition(int position);
// The list position of stored minutes; every value not in the list gives 0.
int LifetimeToComboIndex(std::int32_t minutes);
// Each re-reads the settings file, changes what its choice changes, and saves.
bool SaveRememberLogin(bool remember);
bool SaveLifetimeChoice(int position);

// ---- Password change ----
// The text of the first local check that fails, or nullopt when the entries may be sent.
std::optional<std::u16string> CheckPasswordChange(int langId, const std::u16string& oldPassword,
                                                  const std::u16string& newPassword,
                                                  const std::u16string& confirmation);
// True when the stored sign-in is as old as its token lifetime (or dated in the future, or
// unreadable), so that the token is renewed before a change.
bool IsAccessTokenDue(const ConfigData& config, std::int64_t nowSeconds);

enum class AccountCallResult {
    NoReply,
    Done,
    Refused
};
// owner/changePassword with the page's settings copy; every outcome is reported with its
// message box. Done: the password was changed; `changed` runs before that is told (the page
// empties its fields there).
AccountCallResult ChangeAccountPassword(const ConfigData& config, const std::u16string& oldPassword,
                                        const std::u16string& newPassword, const std::function<void()>& changed = {});

// ---- E-mail change ----
// The text of the failed check of a new address, or nullopt.
std::optional<std::u16string> CheckNewEmail(int langId, const std::u16string& newEmail);
// Step 1 (requestType "request"): on success `requestId` becomes the reply's "responseID".
AccountCallResult RequestEmailChange(const ConfigData& config, const std::u16string& newEmail,
                                     std::u16string& requestId);
// Step 2 (requestType "confirm"): on success with a new address, the settings file is re-read,
// `changed` runs (the page shows the new address there), the owner e-mail is set and saved, and
// only then is the change told.
AccountCallResult ConfirmEmailChange(const ConfigData& config, const std::u16string& requestId,
                                     const std::u16string& otpOld, const std::u16string& otpNew,
                                     const std::u16string& newEmail, const std::function<void()>& changed = {});
