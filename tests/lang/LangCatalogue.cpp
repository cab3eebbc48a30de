/*
 * Holds the three tables the language tests check each file against: every key the program looks
 * up, the printf conversions some keys' texts must carry, and the keys whose text may be empty.
 * Each table is a function-local static built on the first call and returned by const reference,
 * so all callers share one instance. The tests compare the order of CatalogueKeys line for line
 * with each source file. ConversionMismatch reads ExpectedConversions and treats a key missing
 * from the map as expecting no conversions at all.
 */
#include "tests/lang/LangCatalogue.h"

#include "core/TextKeys.h"

namespace langtest {

// The order here is the contract. The source-file test compares the parsed keys with this vector
// element by element, so a new key must be inserted at the same position it takes in every source
// file, not appended.
const std::vector<std::u16string>& CatalogueKeys() {
  // A function-local static is initialised once, on first use, and C++ makes that initialisation
  // thread-safe; later calls return the same vector.
  static const std::vector<std::u16string> keys = {
      kTextProductName, kTabConnection, kTitleServiceSettings, kErrorPassphraseLocked, kButtonTest, kLabelSignInHeading,
      kLabelUserName, kTipSignOut, kButtonYes, kMenuResetPassphrase, kMenuChangePassphrase, kButtonResendCode,
      kLabelCurrentPassphrase, kLabelNewPassphrase, kLabelConfirmNewPassphrase, kTitleChangePassphrase, kButtonOk,
      kButtonCancel, kLabelPassword, kColumnIssuedTo, kColumnIssuedBy, kColumnExpiryDate, kTabCertificates,
      kTabSettings, kPageAccountManagement, kMenuAbout, kMenuDashboard, kMenuQuit, kTabPassword, kTabEmail,
      kLabelChangePassword, kLabelCurrentPassword, kLabelNewPassword, kLabelConfirmNewPassword, kButtonClear,
      kButtonSubmit, kTitleCacheSettings, kChoiceRememberSignIn, kChoiceAlwaysAskPassword, kLabelChangeEmail,
      kLabelCurrentEmail, kLabelNewEmail, kLabelVerification, kLabelCodeFromCurrentEmail, kLabelCodeFromNewEmail,
      kButtonConfirm, kButtonRefresh, kLinkForgotPassword, kTipForgotPassword, kButtonSignIn, kButtonClose,
      kCaptionConfirm, kCaptionError, kCaptionSuccess, kChoiceUntilProgramCloses, kChoice1Day, kChoice7Days,
      kChoice30Days, kChoice90Days, kChoice180Days, kChoice365Days, kChoiceNoLimit, kTabLanguage, kChoiceEnglish,
      kChoiceVietnamese, kLabelLanguage, kColumnAuthorizationMode, kLabelSignInGroup, kLabelAuthorizationCode,
      kTitleResetPassword, kMenuChangeAuthorizationEmail, kMenuChangeAuthorizationPhone, kLabelPassphraseCache,
      kLabelUserType, kChoiceUserName, kChoicePersonalId, kChoicePassport, kChoiceCitizenIdCard, kChoiceBudgetCode,
      kChoiceTaxCode, kLabelCachedSignatures, kLabelMaximumSignatures, kChoiceAlwaysAuthorize, kChoiceCachePassphrase,
      kLabelCurrentPhone, kLabelNewPhone, kLabelPhoneVerification, kLabelCodeFromCurrentPhone, kLabelCodeFromNewPhone,
      kColumnProperty, kColumnValue, kButtonShowDetails, kButtonHideDetails, kLabelRemainingSignatures,
      kLabelCertificateProfile, kLabelProfileDescription, kLabelValidFrom, kLabelValidTo,
      kLabelSignaturesPerAuthorization, kTextUnlimited, kLabelSerialNumber, kLabelPurpose, kLabelAuthorizationEmail,
      kLabelAuthorizationPhone, kLabelScal, kLabelApplication, kLabelVerificationCode, kTitleScalSetting, kAskQuit,
      kErrorEnterUserName, kErrorPassphraseLength, kErrorSignInMethodUnsupported, kErrorCodeLength,
      kErrorServiceUnreachable, kErrorPassphraseMismatch, kErrorEnterNewPassphrase, kErrorConfirmNewPassphrase,
      kTextPassphraseChanged, kErrorEnterPassword, kErrorSignInPasswordLength, kErrorProviderUpdateMissing, kAskUpdate,
      kAskChangePassphrase, kTextWorking, kAskResetPassword, kErrorPasswordLength, kErrorEnterCurrentPassword,
      kErrorEnterNewPassword, kErrorConfirmNewPassword, kErrorPasswordMismatch, kTextPasswordChanged,
      kErrorSessionNotRenewed, kErrorWrongPassword, kErrorLockedOut, kErrorWrongPasswordOrCode, kErrorSignOutFailed,
      kAskSignOut, kAskRestartForLanguage, kTextRestarting, kErrorRestartFailed, kErrorWrongPassphrase,
      kErrorWrongPhoneCode, kErrorWrongCode, kTextCodeSent, kErrorEnterCode, kAskResetPassphrase,
      kErrorTooManySignatures, kErrorInvalidEmail, kErrorInvalidPhone, kErrorEnterNewEmail, kTextEmailCodesSent,
      kTextEmailChanged, kTextRequestCompleted, kTextPassphraseReset, kTextAuthorizationEmailChanged,
      kTextAuthorizationPhoneChanged, kTextPhoneCodesSent, kAskApproveSignIn, kTextApprovalWaiting, kLabelGetWenmoApp,
      kTextApproveInWenmo, kErrorEnterOneOrTwo, kTextConnectionTestPassed, kErrorFillAllFields, kErrorKeyStoreInvalid,
      kErrorSettingsUnreadable, kErrorEnterCurrentPassphrase, kErrorEnterNewPhone, kErrorPasswordUnchanged,
      kErrorPassphraseUnchanged, kErrorSettingsNotSaved, kTextCodeMailSubject, kTextCodeMailBody, kMenuTitle};
  return keys;
}

// Each list uses the form PrintfConversions reports: length modifier plus letter, with i folded
// into d. So "d" accepts both %d and %i but rejects %ld, and the list order must be the order in
// which callers pass their arguments.
const std::map<std::u16string, std::vector<std::string>>& ExpectedConversions() {
  // Entries are matched by exact lookup on the whole key. A key spelled differently from its
  // catalogue entry is never found, and its texts would then be checked as carrying no
  // conversions.
  static const std::map<std::u16string, std::vector<std::string>> table = {
      // Length ranges: the callers pass the lower and the upper bound.
      {kErrorPassphraseLength, {"d", "d"}},  // passphrase change dialog: 8 and 32
      {kErrorCodeLength, {"d", "d"}},  // one-time codes: 4 and 16
      {kErrorSignInPasswordLength, {"d", "d"}},  // sign-in password: 8 and 32
      {kErrorPasswordLength, {"d", "d"}},  // account password and reset dialog: 8 and 32
      // Attempts left after a wrong password, passphrase or code ("remainingCounter").
      {kErrorWrongPassword, {"d"}},
      {kErrorWrongPasswordOrCode, {"d"}},
      {kErrorWrongPassphrase, {"d"}},
      {kErrorWrongPhoneCode, {"d"}},
      {kErrorWrongCode, {"d"}},
      // Lockout duration ("tempLockoutDuration").
      {kErrorLockedOut, {"d"}},
      // Largest number of signatures the passphrase may be cached for.
      {kErrorTooManySignatures, {"d"}},
      // The credential's display name in the passphrase questions.
      {kAskChangePassphrase, {"s"}},
      {kAskResetPassphrase, {"s"}},
  };
  return table;
}

// Empty, so every catalogue key must have a non-empty text in each language. Listing a key here
// only lifts the emptiness check; the conversion check and the source-match check still apply to
// it.
const std::vector<std::u16string>& KeysAllowedEmpty() {
  static const std::vector<std::u16string> keys;
  return keys;
}

}  // namespace langtest
