/*
 * Gives each language text a named UTF-16 key, grouped by the window or topic that shows it. Each
 * key's text is its number followed by '=', and no number appears twice. TextKey is a plain
 * pointer, so == between two keys compares addresses, not text. As inline constexpr variables,
 * every source that includes the header sees the same pointer for a given key.
 */
#pragma once
// Names for the language keys of core/LangText.h, each with its number as in the language files.

using TextKey = const char16_t*;

// Program name and message box captions
inline constexpr TextKey kTextProductName = u"1=";
// The three captions take the consecutive numbers 90 to 92, far from the product name's 1.
inline constexpr TextKey kCaptionConfirm = u"90=";
inline constexpr TextKey kCaptionError = u"91=";
inline constexpr TextKey kCaptionSuccess = u"92=";

// Buttons shared by several windows
inline constexpr TextKey kButtonYes = u"36=";
// kButtonResendCode (44) sits among the shared buttons, apart from the one-time code messages
// below.
inline constexpr TextKey kButtonResendCode = u"44=";
inline constexpr TextKey kButtonOk = u"49=";
inline constexpr TextKey kButtonCancel = u"50=";
inline constexpr TextKey kButtonClear = u"68=";
inline constexpr TextKey kButtonSubmit = u"69=";
inline constexpr TextKey kButtonConfirm = u"79=";
inline constexpr TextKey kButtonRefresh = u"80=";
inline constexpr TextKey kButtonClose = u"84=";

// Messages shared by several windows: service, one-time codes, lockout
inline constexpr TextKey kErrorCodeLength = u"221=";
// The shared messages are kept in one group, so that a single key, and a single translation,
// serves every window that shows them.
inline constexpr TextKey kErrorServiceUnreachable = u"226=";
inline constexpr TextKey kErrorNoSigningService = u"297=";
inline constexpr TextKey kTextWorking = u"245=";
inline constexpr TextKey kErrorLockedOut = u"255=";
inline constexpr TextKey kErrorWrongCode = u"264=";
inline constexpr TextKey kTextCodeSent = u"266=";
inline constexpr TextKey kErrorEnterCode = u"267=";
// The two mail texts take 800 and 801, the only keys in the 800s.
inline constexpr TextKey kTextCodeMailSubject = u"800=";
inline constexpr TextKey kTextCodeMailBody = u"801=";

// Sign-in window
inline constexpr TextKey kLabelSignInHeading = u"30=";
// The labels of the sign-in window are spread over 30, 31 and 51 rather than forming a run.
inline constexpr TextKey kLabelUserName = u"31=";
inline constexpr TextKey kLabelPassword = u"51=";
inline constexpr TextKey kLinkForgotPassword = u"81=";
inline constexpr TextKey kTipForgotPassword = u"82=";
inline constexpr TextKey kButtonSignIn = u"83=";
inline constexpr TextKey kLabelSignInGroup = u"115=";
inline constexpr TextKey kLabelUserType = u"125=";
inline constexpr TextKey kChoiceUserName = u"126=";
inline constexpr TextKey kChoicePersonalId = u"127=";
inline constexpr TextKey kChoicePassport = u"128=";
inline constexpr TextKey kChoiceCitizenIdCard = u"129=";
// The user type choices are numbered 126 to 131 in their listed order, following the group label
// at 125.
inline constexpr TextKey kChoiceBudgetCode = u"130=";
inline constexpr TextKey kChoiceTaxCode = u"131=";
inline constexpr TextKey kErrorEnterUserName = u"205=";
inline constexpr TextKey kErrorSignInMethodUnsupported = u"213=";
// The sign-in password errors take 238 and 239, while the general password length error of the
// reset group takes 247.
inline constexpr TextKey kErrorEnterPassword = u"238=";
inline constexpr TextKey kErrorSignInPasswordLength = u"239=";
inline constexpr TextKey kAskResetPassword = u"246=";
inline constexpr TextKey kErrorWrongPassword = u"254=";

// Service settings dialog
inline constexpr TextKey kTabConnection = u"2=";
// The dialog title is 6 and its connection tab is 2; the dialog's messages run 288 to 291, plus
// 296.
inline constexpr TextKey kTitleServiceSettings = u"6=";
inline constexpr TextKey kButtonTest = u"15=";
inline constexpr TextKey kTextConnectionTestPassed = u"288=";
inline constexpr TextKey kErrorFillAllFields = u"289=";
inline constexpr TextKey kErrorKeyStoreInvalid = u"290=";
inline constexpr TextKey kErrorSettingsUnreadable = u"291=";
inline constexpr TextKey kErrorSettingsNotSaved = u"296=";

// Approval in the Wenmo app
inline constexpr TextKey kLabelApplication = u"158=";
// 158 and 159 continue the unbroken run of certificate detail keys that ends at 157, and
// kTitleScalSetting takes 160.
inline constexpr TextKey kLabelVerificationCode = u"159=";
inline constexpr TextKey kAskApproveSignIn = u"283=";
inline constexpr TextKey kTextApprovalWaiting = u"284=";
inline constexpr TextKey kLabelGetWenmoApp = u"285=";
inline constexpr TextKey kTextApproveInWenmo = u"286=";

// Language choice and the restart it takes
inline constexpr TextKey kTabLanguage = u"110=";
// English and Vietnamese, 111 and 112, are the only language choices named here, after the tab's
// 110 and before the label's 113.
inline constexpr TextKey kChoiceEnglish = u"111=";
inline constexpr TextKey kChoiceVietnamese = u"112=";
inline constexpr TextKey kLabelLanguage = u"113=";
inline constexpr TextKey kAskRestartForLanguage = u"259=";
// The restart texts run 259 to 261 in their listed order: the question, the progress text, the
// failure.
inline constexpr TextKey kTextRestarting = u"260=";
inline constexpr TextKey kErrorRestartFailed = u"261=";

// Passwords: the reset at sign-in and the change on the account page
inline constexpr TextKey kLabelCurrentPassword = u"65=";
// The labels for current, new and confirmed password take 65 to 67 in that order.
inline constexpr TextKey kLabelNewPassword = u"66=";
inline constexpr TextKey kLabelConfirmNewPassword = u"67=";
inline constexpr TextKey kLabelAuthorizationCode = u"118=";
inline constexpr TextKey kTitleResetPassword = u"120=";
inline constexpr TextKey kErrorPasswordLength = u"247=";
inline constexpr TextKey kErrorEnterCurrentPassword = u"248=";
inline constexpr TextKey kErrorEnterNewPassword = u"249=";
// Errors 247 to 251 follow the fields above: length, current, new, confirm, then mismatch.
inline constexpr TextKey kErrorConfirmNewPassword = u"250=";
inline constexpr TextKey kErrorPasswordMismatch = u"251=";
inline constexpr TextKey kTextPasswordChanged = u"252=";
inline constexpr TextKey kErrorWrongPasswordOrCode = u"256=";
inline constexpr TextKey kErrorPasswordUnchanged = u"294=";

// Main window
inline constexpr TextKey kTipSignOut = u"35=";
// The main window's tabs and menu items take 56 to 61, with the sign-out tip at 35 and its
// question at 258.
inline constexpr TextKey kTabCertificates = u"56=";
inline constexpr TextKey kTabSettings = u"57=";
inline constexpr TextKey kMenuAbout = u"59=";
inline constexpr TextKey kMenuDashboard = u"60=";
inline constexpr TextKey kMenuQuit = u"61=";
inline constexpr TextKey kAskQuit = u"200=";
inline constexpr TextKey kAskUpdate = u"242=";
inline constexpr TextKey kErrorSignOutFailed = u"257=";
inline constexpr TextKey kAskSignOut = u"258=";
// kMenuTitle, 1001, is the highest number here.
inline constexpr TextKey kMenuTitle = u"1001=";

// Account pages
inline constexpr TextKey kPageAccountManagement = u"58=";
// The account page's tabs take 62 and 63, right after the page name's 58 and the menu items that
// end at 61.
inline constexpr TextKey kTabPassword = u"62=";
inline constexpr TextKey kTabEmail = u"63=";
inline constexpr TextKey kLabelChangePassword = u"64=";
inline constexpr TextKey kTitleCacheSettings = u"70=";
inline constexpr TextKey kChoiceRememberSignIn = u"71=";
inline constexpr TextKey kChoiceAlwaysAskPassword = u"72=";
inline constexpr TextKey kChoiceUntilProgramCloses = u"101=";
// The cache length choices run 101 to 108 in the order listed: until the program closes, 1, 7, 30,
// 90, 180 and 365 days, then no limit.
inline constexpr TextKey kChoice1Day = u"102=";
inline constexpr TextKey kChoice7Days = u"103=";
inline constexpr TextKey kChoice30Days = u"104=";
inline constexpr TextKey kChoice90Days = u"105=";
inline constexpr TextKey kChoice180Days = u"106=";
inline constexpr TextKey kChoice365Days = u"107=";
inline constexpr TextKey kChoiceNoLimit = u"108=";

// Changing an email address or a phone number (account page, credential contact)
inline constexpr TextKey kLabelChangeEmail = u"73=";
inline constexpr TextKey kLabelCurrentEmail = u"74=";
inline constexpr TextKey kLabelNewEmail = u"75=";
inline constexpr TextKey kLabelVerification = u"76=";
inline constexpr TextKey kLabelCodeFromCurrentEmail = u"77=";
inline constexpr TextKey kLabelCodeFromNewEmail = u"78=";
// The phone labels 137 to 141 mirror the email labels 74 to 78 one for one: current, new,
// verification, code from current, code from new.
inline constexpr TextKey kLabelCurrentPhone = u"137=";
inline constexpr TextKey kLabelNewPhone = u"138=";
inline constexpr TextKey kLabelPhoneVerification = u"139=";
inline constexpr TextKey kLabelCodeFromCurrentPhone = u"140=";
inline constexpr TextKey kLabelCodeFromNewPhone = u"141=";
inline constexpr TextKey kErrorWrongPhoneCode = u"263=";
inline constexpr TextKey kErrorInvalidEmail = u"270=";
inline constexpr TextKey kErrorInvalidPhone = u"271=";
inline constexpr TextKey kErrorEnterNewEmail = u"272=";
// The email and phone message pairs differ in number: the codes-sent texts take 273 and 279, and
// the new-contact errors take 272 and 293.
inline constexpr TextKey kTextEmailCodesSent = u"273=";
inline constexpr TextKey kTextEmailChanged = u"274=";
inline constexpr TextKey kTextRequestCompleted = u"275=";
inline constexpr TextKey kTextAuthorizationEmailChanged = u"277=";
inline constexpr TextKey kTextAuthorizationPhoneChanged = u"278=";
inline constexpr TextKey kTextPhoneCodesSent = u"279=";
inline constexpr TextKey kErrorEnterNewPhone = u"293=";

// Certificates page
inline constexpr TextKey kMenuResetPassphrase = u"41=";
inline constexpr TextKey kMenuChangePassphrase = u"42=";
inline constexpr TextKey kColumnIssuedTo = u"53=";
inline constexpr TextKey kColumnIssuedBy = u"54=";
inline constexpr TextKey kColumnExpiryDate = u"55=";
inline constexpr TextKey kColumnAuthorizationMode = u"114=";
inline constexpr TextKey kMenuChangeAuthorizationEmail = u"122=";
inline constexpr TextKey kMenuChangeAuthorizationPhone = u"123=";
// The property and value columns and the detail labels up to kLabelScal form one unbroken run from
// 142 to 157.
inline constexpr TextKey kColumnProperty = u"142=";
inline constexpr TextKey kColumnValue = u"143=";
inline constexpr TextKey kButtonShowDetails = u"144=";
inline constexpr TextKey kButtonHideDetails = u"145=";
inline constexpr TextKey kLabelRemainingSignatures = u"146=";
inline constexpr TextKey kLabelCertificateProfile = u"147=";
inline constexpr TextKey kLabelProfileDescription = u"148=";
inline constexpr TextKey kLabelValidFrom = u"149=";
inline constexpr TextKey kLabelValidTo = u"150=";
inline constexpr TextKey kLabelSignaturesPerAuthorization = u"151=";
inline constexpr TextKey kTextUnlimited = u"152=";
inline constexpr TextKey kLabelSerialNumber = u"153=";
inline constexpr TextKey kLabelPurpose = u"154=";
inline constexpr TextKey kLabelAuthorizationEmail = u"155=";
inline constexpr TextKey kLabelAuthorizationPhone = u"156=";
inline constexpr TextKey kLabelScal = u"157=";
inline constexpr TextKey kErrorProviderUpdateMissing = u"241=";
// The two error texts of this page, 241 and 253, lie in the 200s with most other error texts.
inline constexpr TextKey kErrorSessionNotRenewed = u"253=";

// Passphrases of the credentials
inline constexpr TextKey kErrorPassphraseLocked = u"13=";
// kErrorPassphraseLocked has 13, far below the other passphrase errors in the 200s.
inline constexpr TextKey kLabelCurrentPassphrase = u"45=";
inline constexpr TextKey kLabelNewPassphrase = u"46=";
inline constexpr TextKey kLabelConfirmNewPassphrase = u"47=";
inline constexpr TextKey kTitleChangePassphrase = u"48=";
inline constexpr TextKey kErrorPassphraseLength = u"207=";
inline constexpr TextKey kErrorPassphraseMismatch = u"228=";
inline constexpr TextKey kErrorEnterNewPassphrase = u"229=";
inline constexpr TextKey kErrorConfirmNewPassphrase = u"230=";
// The passphrase messages are scattered: 207 and 228 to 231, then 244, 262, 268, 276, 292 and 295.
inline constexpr TextKey kTextPassphraseChanged = u"231=";
inline constexpr TextKey kAskChangePassphrase = u"244=";
inline constexpr TextKey kErrorWrongPassphrase = u"262=";
inline constexpr TextKey kAskResetPassphrase = u"268=";
inline constexpr TextKey kTextPassphraseReset = u"276=";
inline constexpr TextKey kErrorEnterCurrentPassphrase = u"292=";
inline constexpr TextKey kErrorPassphraseUnchanged = u"295=";

// Passphrase cache and signature control level dialogs
inline constexpr TextKey kLabelPassphraseCache = u"124=";
// The cache keys 124 and 132 to 135 wrap around the user type choices 125 to 131.
inline constexpr TextKey kLabelCachedSignatures = u"132=";
inline constexpr TextKey kLabelMaximumSignatures = u"133=";
inline constexpr TextKey kChoiceAlwaysAuthorize = u"134=";
inline constexpr TextKey kChoiceCachePassphrase = u"135=";
inline constexpr TextKey kTitleScalSetting = u"160=";
inline constexpr TextKey kErrorTooManySignatures = u"269=";
// The last two errors, 269 and 287, also belong to the 200s.
inline constexpr TextKey kErrorEnterOneOrTwo = u"287=";
