#include "credentials/CredentialSync.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "core/Timestamp.h"
#include "core/WaitNotice.h"
#include "core/WriteLog.h"
#include "credentials/CertificateInstaller.h"
#include "credentials/CertificateRemoval.h"
#include "credentials/LocalDateText.h"
#include "credentials/RemoteKeyProvider.h"
#include "service/ServiceCall.h"
#include "service/ServiceErrorCodes.h"

#include <algorithm>
#include <memory>

namespace {

RestClientContext BearerContext(const ConfigData& settings)
{
    RestClientContext context = MakeRestClientContext(settings);
    context.accessToken = settings.restAPI.accessToken;
    context.tokenType = settings.restAPI.tokenType;
    return context;
}

bool ListedIn(const std::vector<CredentialSummary>& listed, const std::u16string& credentialID)
{
    return std::any_of(listed.begin(), listed.end(),
                       [&](const CredentialSummary& summary) { return summary.credentialID == credentialID; });
}

std::u16string DateText(const std::u16string& timestamp)
{
    return FormatLocalDateText(static_cast<std::time_t>(ParseTimestampString(timestamp)));
}

void ShowError(const ConfigData& settings, std::u16string_view key)
{
    AppMessageBox(GetLangText(settings.langId, key), GetLangText(settings.langId, kCaptionError), MB_ICONERROR);
}

// The credential's details with its certificate chain; nothing when they did not arrive (the
// failure has been shown, unless the run was cancelled).
std::optional<RestResponse> FetchCredentialInfo(SyncRun& run, const ConfigData& settings,
                                                const std::u16string& credentialID)
{
    run.LetStoresGo();  // nothing waits on a store while the service answers (or the user reads)
    RestClientContext context = BearerContext(settings);
    context.credentialID = credentialID;
    ServiceCallOptions options;
    options.waitNotice = false;  // the worker's notice is on the screen
    options.cancellation = run.cancellation;
    ServiceCallResult result = CallService(run.client, ServiceOperation::CredentialInfo, settings, context, options);
    if (!result.HasReply())
        return std::nullopt;
    if (result.response.error != service_error::kSuccess) {
        ReportServiceError(settings.langId, result.response);
        return std::nullopt;
    }
    // Details without a chain are no details: the stored entries stay.
    const auto& cert = result.reply.has_object_field("cert") ? result.reply.at("cert") : web::json::value::null();
    if (!cert.has_array_field("certificates")) {
        WriteLog("RESTful reply without cert.certificates\n");
        ShowError(settings, kErrorServiceUnreachable);
        return std::nullopt;
    }
    return std::move(result.response);
}

}  // namespace

CertificateStores& SyncRun::Stores()
{
    const StoreHolding holding = g_cspProbeDone ? StoreHolding::UntilEnd : StoreHolding::PerOperation;
    if (!m_stores || m_holding != holding) {
        m_stores.reset();
        m_stores.emplace(SystemCertificateStores(holding));
        m_holding = holding;
    }
    return *m_stores;
}

CertStorageEntry MakeCertStorageEntry(const RestResponse& info, const CredentialSummary& summary,
                                      const std::string& certificateText, const std::u16string& container)
{
    CertStorageEntry entry;
    entry.container = container;
    entry.derEncode = Utf8ToWide(certificateText);
    entry.agreementUUID = summary.credentialID;
    entry.authMode = info.authMode;
    entry.MaxAllow = info.multisign;
    entry.NumSig = info.multisign;
    entry.SCAL = info.SCAL;
    entry.remainingSigningCounter = info.remainingSigningCounter;
    entry.certProfile = info.cert.certificateProfile.name;
    entry.certProfileDesc = info.cert.certificateProfile.description;
    entry.validFrom = DateText(info.cert.validFrom);
    entry.validTo = DateText(info.cert.validTo);
    entry.serialNumber = info.cert.serialNumber;
    entry.purpose = info.cert.purpose;
    entry.authorizationEmail = info.authorizationEmail;
    entry.authorizationPhone = info.authorizationPhone;
    entry.version = summary.version;
    entry.subjectDN = info.cert.subjectDN;
    return entry;
}

void SyncCredential(ConfigData& settings, SyncOwnerKind kind, std::u16string credentialID,
                    const CredentialSummary& summary, SyncRun& run)
{
    auto& stored = settings.certStorage;
    const auto ofCredential = [&](const CertStorageEntry& entry) { return entry.agreementUUID == credentialID; };
    const auto known = std::find_if(stored.begin(), stored.end(), ofCredential);
    if (known != stored.end()) {
        const bool current = known->version >= summary.version;
        for (auto& entry : stored)
            if (ofCredential(entry))
                entry.remainingSigningCounter = summary.remainingSigningCounter;
        if (current) {
            if (kind == SyncOwnerKind::MainWindow) {
                for (const auto& entry : stored) {
                    if (!ofCredential(entry))
                        continue;
                    std::u16string scratch;
                    if (!InstallCredentialCertificate(WideToUtf8(entry.derEncode).c_str(), scratch, run.Stores()))
                        WriteLog("Error during register certificate into windows store.\n");
                }
            }
            return;
        }
    }

    const std::optional<RestResponse> info = FetchCredentialInfo(run, settings, credentialID);
    if (!info)
        return;

    // The new details are in: now the outdated entries and their certificates go, all of them.
    std::vector<std::string> outdated;
    for (auto it = stored.begin(); it != stored.end();) {
        if (ofCredential(*it)) {
            outdated.push_back(WideToUtf8(it->derEncode));
            it = stored.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& text : outdated)
        RemoveCertificateFromStores(text, run.Stores());

    for (std::string text : info->cert.certificates) {
        if (text.empty()) {
            WriteLog("Invalid base64 cert\n");
            continue;
        }
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        if (InstallCaCertificate(text, run.Stores()))
            continue;
        std::u16string container;
        if (!InstallCredentialCertificate(text.c_str(), container, run.Stores()))
            WriteLog("Error during register certificate into windows store.\n");
        stored.push_back(MakeCertStorageEntry(*info, summary, text, container));
    }
}

namespace {

unsigned RunCredentialSync(CredentialSyncOwner& owner, SyncOwnerKind kind, const pplx::cancellation_token& cancellation)
{
    ConfigData settings = owner.SettingsCopy();
    settings.LoadFromFile();

    const std::u16string noticeText = GetLangText(settings.langId, kTextWorking);
    std::unique_ptr<WaitNotice> notice = ShowWaitNotice(noticeText, noticeText);
    PumpPendingMessages();

    ServiceCallOptions options;
    options.waitNotice = false;   // the run's own notice stays up until the end
    options.showFailure = false;  // shown once the notice is gone
    options.cancellation = cancellation;
    // The list and every details query go through the run's client.
    auto run = std::make_unique<SyncRun>();
    run->cancellation = cancellation;
    ServiceCallResult list =
        CallService(run->client, ServiceOperation::CredentialList, settings, BearerContext(settings), options);
    if (list.outcome == ServiceCallOutcome::Cancelled)
        return 1;
    if (kind == SyncOwnerKind::MainWindow && list.httpStatus == 200) {
        const auto contentType = list.headers.find("Content-Type");
        if (contentType != list.headers.end())
            WriteLog("response header: %s\n", contentType->second.c_str());
    }
    // A list reply without a "certs" array lists nothing: it must not empty the stores.
    if (list.HasReply() && list.response.error == service_error::kSuccess && !list.reply.has_array_field("certs")) {
        WriteLog("RESTful reply without certs\n");
        notice.reset();
        ShowError(settings, kErrorServiceUnreachable);
        owner.EndDialog(2);
        return 1;
    }
    if (!list.HasReply()) {
        notice.reset();
        ShowError(settings, kErrorServiceUnreachable);
        owner.EndDialog(2);
        return 1;
    }
    if (list.response.error != service_error::kSuccess) {
        notice.reset();
        ReportServiceError(settings.langId, list.response);
        settings.cache.requireLogin = true;
        settings.certStorage.clear();
        settings.Save();
        owner.StoreSettings(settings);
        owner.EndDialog(2);
        return 0;
    }

    for (const CredentialSummary& summary : list.response.certs) {
        if (cancellation.is_canceled())
            return 1;
        PumpPendingMessages();
        SyncCredential(settings, kind, summary.credentialID, summary, *run);
    }
    // The owner is going: the settings stay as they were (a later run finds what the stores got).
    if (cancellation.is_canceled())
        return 1;

    auto& stored = settings.certStorage;
    for (std::size_t position = 0; position < stored.size();) {
        if (ListedIn(list.response.certs, stored[position].agreementUUID)) {
            ++position;
            continue;
        }
        const std::string text = WideToUtf8(stored[position].derEncode);
        stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(position));
        RemoveCertificateFromStores(text, run->Stores());
        if (kind == SyncOwnerKind::MainWindow)
            WriteLog("index: %i\n", static_cast<int>(position) - 1);
    }
    run.reset();  // the stores are free again

    const bool saved = settings.Save();
    owner.StoreSettings(settings);
    owner.FillCertList();
    if (!saved) {
        // The stores have changed: without the settings that name their certificates, the next
        // start's clean-up would take those away. The user hears of it and can run it again.
        WriteLog("The synchronised credentials could not be saved to the settings file\n");
        notice.reset();
        ShowError(settings, kErrorSettingsNotSaved);
    }
    return 0;
}

}  // namespace

unsigned CredentialSyncThread(CredentialSyncOwner& owner, SyncOwnerKind kind,
                              const pplx::cancellation_token& cancellation)
{
    // The worker's own thread: nothing may escape it (a stored text that is not UTF-16, ...).
    // By now the run's notice is gone and its stores are free; it may have changed the stores
    // without saving the settings, so the user is told, unless the owner is going.
    try {
        return RunCredentialSync(owner, kind, cancellation);
    } catch (const std::exception& e) {
        WriteLog("exception: %s\n", e.what());
    }
    if (!cancellation.is_canceled()) {
        try {
            ShowError(owner.SettingsCopy(), kErrorSettingsNotSaved);
        } catch (const std::exception& e) {
            WriteLog("exception: %s\n", e.what());
        }
    }
    return 1;
}
