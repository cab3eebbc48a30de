/*
 * Carries out the credential page's commands on the selected credential. Each command starts with
 * SelectedCredential, which works on its own copy of the page's settings. Passphrase change and
 * reset loop over the reset dialog and the service call. They ask again after a wrong passphrase
 * or code, or when the service asks for the input again. The contact change requests codes for a
 * new contact, then loops over the code dialog until the codes are confirmed, resent or given up.
 * The commands that change stored values save their copy and then hand it back to the page whole.
 */
#include "credentials/CredentialCommands.h"

#include "core/AppMessageBox.h"
#include "core/HtmlEscape.h"
#include "core/LangText.h"
#include "core/LangTextFormat.h"
#include "core/TextKeys.h"
#include "core/WriteLog.h"
#include "service/ServiceCall.h"
#include "service/ServiceErrorCodes.h"

namespace {

// A returned Selected always has an entry index that is valid in its own settings.certStorage,
// because the copy is taken after the range check.
struct Selected {
    int row = -1;
    int entry = -1;
    std::u16string name;
    // A copy: a synchronisation may replace the page's copy while a dialog or a request runs.
    ConfigData settings;
};

// The row step every command starts with; nothing when no credential is selected.
std::optional<Selected> SelectedCredential(CertPageAccess& page, bool reload)
{
    Selected selected;
    selected.row = page.SelectionMark();
    if (selected.row < 0)
        return std::nullopt;
    // Selects the row and keeps its name for the confirmation texts.
    selected.name = page.SelectRow(selected.row);
    // The commands that save afterwards (contact, cache, SCAL) pass true and re-read the settings
    // file first, so the copy they save starts from the file's contents.
    if (reload)
        page.Config().LoadFromFile();
    // The entry is looked up after the reload, because a reload may change the stored list.
    selected.entry = page.EntryOfRow(selected.row);
    // For example, a row that maps to entry 5 while only 3 entries are stored is logged, and the
    // command ends without a message.
    if (selected.entry < 0 || static_cast<std::size_t>(selected.entry) >= page.Config().certStorage.size()) {
        WriteLog("Certificate not found: %i\n", selected.row);
        return std::nullopt;
    }
    selected.settings = page.Config();
    return selected;
}

// The bearer token plus the credential's agreementUUID as its ID. Each service call gets a freshly
// built context.
RestClientContext CredentialContext(const ConfigData& settings, const CertStorageEntry& entry)
{
    RestClientContext context = MakeRestClientContext(settings);
    context.accessToken = settings.restAPI.accessToken;
    context.tokenType = settings.restAPI.tokenType;
    context.credentialID = entry.agreementUUID;
    return context;
}

std::u16string Text(const ConfigData& settings, std::u16string_view key)
{
    return GetLangText(settings.langId, key);
}

void Show(const ConfigData& settings, const std::u16string& text, std::u16string_view caption, unsigned style)
{
    AppMessageBox(text, Text(settings, caption), style);
}

bool Confirmed(const ConfigData& settings, std::u16string_view key, const std::u16string& name)
{
    // Only Yes lets the command go on; any other answer counts as a refusal.
    return AppMessageBox(LangTextWithName(settings.langId, key, name), Text(settings, kCaptionConfirm),
                         MB_YESNO | MB_ICONQUESTION)
           == IDYES;
}

// The service's tempLockoutDuration fills the text's number; the caller picks the icon.
void ShowLockout(const ConfigData& settings, const RestResponse& response, unsigned style)
{
    Show(settings, LangTextWithNumbers(settings.langId, kErrorLockedOut, {response.tempLockoutDuration}), kCaptionError,
         style);
}

}  // namespace

void ChangePassphrase(CertPageAccess& page)
{
    const auto selected = SelectedCredential(page, false);
    if (!selected)
        return;
    const ConfigData& settings = selected->settings;
    if (!Confirmed(settings, kAskChangePassphrase, selected->name))
        return;
    const ResetPwSetup setup{1, Text(settings, kTitleChangePassphrase), Text(settings, kLabelCurrentPassphrase),
                             Text(settings, kLabelNewPassphrase), Text(settings, kLabelConfirmNewPassphrase)};
    // Each round starts from the dialog; leaving it with anything but OK ends the command.
    for (;;) {
        const ResetPwResult entered = page.RunResetPw(setup);
        if (entered.code != IDOK)
            return;
        RestClientContext context = CredentialContext(settings, settings.certStorage[selected->entry]);
        context.oldPassphrase = entered.firstValue;
        context.newPassphrase = entered.secondValue;
        const ServiceCallResult result = CallService(ServiceOperation::ChangePassphrase, settings, context);
        // Without a reply from the service, the command ends here with no further message.
        if (!result.HasReply())
            return;
        switch (result.response.error) {
        case service_error::kSuccess:
            Show(settings, Text(settings, kTextPassphraseChanged), kCaptionSuccess, MB_ICONINFORMATION);
            return;
        case service_error::kWrongPassphraseOrCode:
            // The message carries the remaining tries from remainingCounter, and the loop reopens
            // the dialog.
            Show(settings,
                 LangTextWithNumbers(settings.langId, kErrorWrongPassphrase, {result.response.remainingCounter}),
                 kCaptionError, MB_ICONERROR);
            continue;
        case service_error::kCredentialLocked:
            Show(settings, Text(settings, kErrorPassphraseLocked), kCaptionError, MB_ICONERROR);
            return;
        // Reports the service's error, then reopens the dialog for another entry.
        case service_error::kInputAskedAgain: ReportServiceError(settings.langId, result.response); continue;
        default: ReportServiceError(settings.langId, result.response); return;
        }
    }
}

void ResetPassphrase(CertPageAccess& page)
{
    const auto selected = SelectedCredential(page, false);
    if (!selected)
        return;
    const ConfigData& settings = selected->settings;
    if (!Confirmed(settings, kAskResetPassphrase, selected->name))
        return;
    const CertStorageEntry& entry = settings.certStorage[selected->entry];

    // Step one asks the service to send an authorization code; a lockout here shows only a
    // warning.
    const ServiceCallResult request =
        CallService(ServiceOperation::ResetPassphraseRequest, settings, CredentialContext(settings, entry));
    if (!request.HasReply())
        return;
    if (request.response.error != service_error::kSuccess) {
        if (IsLockoutError(request.response.error))
            ShowLockout(settings, request.response, MB_ICONWARNING);
        else
            ReportServiceError(settings.langId, request.response);
        return;
    }
    // Kept for every confirm attempt, so a retried code goes with the same request and no new code
    // is sent.
    const std::u16string requestID = request.response.responseID;
    Show(settings, Text(settings, kTextCodeSent), kCaptionSuccess, MB_ICONINFORMATION);

    const ResetPwSetup setup{0, Text(settings, kMenuResetPassphrase), Text(settings, kLabelAuthorizationCode),
                             Text(settings, kLabelNewPassphrase), Text(settings, kLabelConfirmNewPassphrase)};
    for (;;) {
        const ResetPwResult entered = page.RunResetPw(setup);
        if (entered.code != IDOK)
            return;
        RestClientContext context = CredentialContext(settings, entry);
        context.requestID = requestID;
        context.oldPassphrase = entered.firstValue;
        context.newPassphrase = entered.secondValue;
        const ServiceCallResult result = CallService(ServiceOperation::ResetPassphraseConfirm, settings, context);
        if (!result.HasReply())
            return;
        const int error = result.response.error;
        if (error == service_error::kSuccess) {
            Show(settings, Text(settings, kTextPassphraseReset), kCaptionSuccess, MB_ICONINFORMATION);
            return;
        }
        if (error == service_error::kWrongPassphraseOrCode) {
            Show(settings, LangTextWithNumbers(settings.langId, kErrorWrongCode, {result.response.remainingCounter}),
                 kCaptionError, MB_ICONERROR);
            continue;
        }
        // A lockout during confirmation ends the command rather than asking again.
        if (IsLockoutError(error)) {
            ShowLockout(settings, result.response, MB_ICONERROR);
            return;
        }
        ReportServiceError(settings.langId, result.response);
        // Every other error is reported; only kInputAskedAgain reopens the dialog.
        if (error != service_error::kInputAskedAgain)
            return;
    }
}

namespace {

// The member pointers select the entry field and the context field of one kind, so one function
// serves both e-mail and phone.
struct ContactKindTexts {
    std::u16string CertStorageEntry::*stored;
    ServiceOperation request, confirm;
    std::u16string RestClientContext::*newContact;
    const char16_t* requested;
    const char16_t* wrongCode;
    const char16_t* changed;
};

const ContactKindTexts& Describe(ContactKind kind)
{
    static const ContactKindTexts email{&CertStorageEntry::authorizationEmail,
                                        ServiceOperation::CredentialEmailRequest,
                                        ServiceOperation::CredentialEmailConfirm,
                                        &RestClientContext::credentialNewEmail,
                                        kTextCodeSent,
                                        kErrorWrongCode,
                                        kTextAuthorizationEmailChanged};
    static const ContactKindTexts phone{&CertStorageEntry::authorizationPhone,
                                        ServiceOperation::CredentialPhoneRequest,
                                        ServiceOperation::CredentialPhoneConfirm,
                                        &RestClientContext::credentialNewPhone,
                                        kTextPhoneCodesSent,
                                        kErrorWrongPhoneCode,
                                        kTextAuthorizationPhoneChanged};
    // Any kind other than Email gets the phone description.
    return kind == ContactKind::Email ? email : phone;
}

// The contact the service holds for the credential, when none is stored; nothing after a
// failure (shown).
std::optional<std::u16string> QueryContact(const ConfigData& settings, const CertStorageEntry& entry, ContactKind kind)
{
    const ServiceCallResult result =
        CallService(ServiceOperation::AuthInfo, settings, CredentialContext(settings, entry));
    if (!result.HasReply())
        return std::nullopt;
    if (result.response.error != service_error::kSuccess) {
        ReportServiceError(settings.langId, result.response);
        return std::nullopt;
    }
    // Takes the contact of the requested kind from the reply.
    return kind == ContactKind::Email ? result.response.authorizationEmail : result.response.authorizationPhone;
}

}  // namespace

void ChangeCredentialContact(CertPageAccess& page, ContactKind kind)
{
    auto selected = SelectedCredential(page, true);
    if (!selected)
        return;
    ConfigData& settings = selected->settings;
    const ContactKindTexts& texts = Describe(kind);
    // The enum values 0 and 1 are passed as the dialog's kind number.
    const int kindNumber = static_cast<int>(kind);

    // When no contact is stored, the service is asked for the current one; a failed query ends the
    // command.
    std::u16string current = settings.certStorage[selected->entry].*texts.stored;
    if (current.empty()) {
        const auto queried = QueryContact(settings, settings.certStorage[selected->entry], kind);
        if (!queried)
            return;
        current = *queried;
    }
    // Step 0 shows the current contact. Code 1 means accepted, not IDOK.
    const ChangeAuthInfoResult asked = page.RunChangeAuthInfo({kindNumber, 0, current});
    if (asked.code != 1)
        return;
    // The second field holds the new contact; it is reused unchanged for every resend.
    const std::u16string newContact = asked.secondText;

    // Each round is a new request, so a resend gets a new requestID and new codes.
    for (;;) {  // request: the service sends codes to the current and the new contact
        RestClientContext context = CredentialContext(settings, settings.certStorage[selected->entry]);
        context.*texts.newContact = newContact;
        // The notification's subject and body come from the language texts.
        context.notificationSubject = Text(settings, kTextCodeMailSubject);
        context.notificationTemplate = Text(settings, kTextCodeMailBody);
        const ServiceCallResult request = CallService(texts.request, settings, context);
        if (!request.HasReply())
            return;
        if (request.response.error != service_error::kSuccess) {
            if (IsLockoutError(request.response.error))
                ShowLockout(settings, request.response, MB_ICONWARNING);
            else
                ReportServiceError(settings.langId, request.response);
            return;
        }
        const std::u16string requestID = request.response.responseID;
        Show(settings, Text(settings, texts.requested), kCaptionSuccess, MB_ICONINFORMATION);

        bool resend = false;
        while (!resend) {  // the two codes, until they are right or the user gives up
            const ChangeAuthInfoResult codes = page.RunChangeAuthInfo({kindNumber, 1, {}});
            // Code 2 is the resend button: it leaves the inner loop, and the outer loop requests
            // again.
            if (codes.code == 2) {
                resend = true;
                continue;
            }
            if (codes.code != 1)
                return;
            RestClientContext confirm = CredentialContext(settings, settings.certStorage[selected->entry]);
            confirm.requestID = requestID;
            // The code sent to the current contact goes as the old code, the code sent to the new
            // contact as the new one.
            confirm.credentialOtpOld = codes.firstText;
            confirm.credentialOtpNew = codes.secondText;
            const ServiceCallResult result = CallService(texts.confirm, settings, confirm);
            if (!result.HasReply())
                return;
            const int error = result.response.error;
            if (error == service_error::kSuccess) {
                // Only on success is the new contact written into the copy, saved, and the whole
                // copy handed to the page.
                settings.certStorage[selected->entry].*texts.stored = newContact;
                settings.Save();
                page.Config() = settings;
                Show(settings, Text(settings, texts.changed), kCaptionSuccess, MB_ICONINFORMATION);
                return;
            }
            if (error == service_error::kWrongPassphraseOrCode) {
                // A wrong code shows the remaining tries, and the inner loop reopens the code
                // dialog.
                Show(settings,
                     LangTextWithNumbers(settings.langId, texts.wrongCode, {result.response.remainingCounter}),
                     kCaptionError, MB_ICONWARNING);
            } else if (error == service_error::kContactConfirmRefused) {
                // A refusal shows the service's own description, escaped for HTML text, and the
                // dialog opens again.
                Show(settings, EscapeHtmlText(result.response.errorDescription), kCaptionError, MB_ICONWARNING);
            } else if (IsLockoutError(error)) {
                // A lockout ends the command; any other error is reported and ends it too.
                ShowLockout(settings, result.response, MB_ICONWARNING);
                return;
            } else {
                ReportServiceError(settings.langId, result.response);
                return;
            }
        }
    }
}

void EditCacheSettings(CertPageAccess& page)
{
    auto selected = SelectedCredential(page, true);
    if (!selected)
        return;
    ConfigData& settings = selected->settings;
    CertStorageEntry& entry = settings.certStorage[selected->entry];
    // The dialog starts from the stored maximum, the current number and the enable flag.
    const CacheSettingResult chosen = page.RunCacheSetting({entry.MaxAllow, entry.NumSig, entry.cacheEnable});
    if (chosen.code != IDOK)
        return;
    entry.cacheEnable = chosen.allowCache;
    // The number is taken only when caching is enabled; disabling keeps the old NumSig.
    if (entry.cacheEnable)
        entry.NumSig = chosen.number;
    settings.Save();
    page.Config() = settings;
    // Logs the chosen number even when it was not applied.
    WriteLog("Number signature: %i\n", chosen.number);
}

void EditScal(CertPageAccess& page)
{
    auto selected = SelectedCredential(page, true);
    if (!selected)
        return;
    ConfigData& settings = selected->settings;
    // The input starts from the stored SCAL; nothing comes back when the user cancels.
    const std::optional<int> value = page.RunGetInput(settings.certStorage[selected->entry].SCAL);
    if (!value)
        return;
    settings.certStorage[selected->entry].SCAL = *value;
    settings.Save();
    page.Config() = settings;
    // Refreshes the detail view so it shows the new SCAL value.
    page.RefreshDetail();
}
