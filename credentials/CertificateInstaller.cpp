/*
 * Installs certificates a credential service delivers as base64 DER. InstallCredentialCertificate
 * opens the current user's "My" store and hands it to InstallIntoMyStores. That helper decodes the
 * text, derives the key-container name, probes the provider once per process, binds the
 * certificate to the remote-key provider, adds it to the user store and then tries the local
 * machine store. Failures travel back in an error word, and any exception is turned into NTE_FAIL.
 * InstallCaCertificate accepts only certificates whose Basic Constraints carry the CA flag and
 * files them under "ROOT" or "CA". The overloads without a stores argument use
 * SystemCertificateStores.
 */
#include "credentials/CertificateInstaller.h"

#include "core/AppMessageBox.h"
#include "core/ConfigData.h"
#include "core/LangText.h"
#include "core/TextKeys.h"
#include "core/WriteLog.h"
#include "credentials/CertificateText.h"
#include "credentials/KeyContainerName.h"
#include "credentials/RemoteKeyProvider.h"
#include "credentials/SystemCertificateStores.h"
#include "platform/MachineConfig.h"
#include "platform/ProviderProbe.h"
#include "platform/UrlOpener.h"
#include "platform/X509Certificate.h"

#include <openssl/x509v3.h>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

struct BasicConstraintsDeleter {
    void operator()(BASIC_CONSTRAINTS* constraints) const { BASIC_CONSTRAINTS_free(constraints); }
};

// The system refused the provider's signature: the user needs a system update to use it.
void ReportProviderNeedsUpdate()
{
    // The settings are loaded only for the language id; the load's result is ignored, so a failed
    // load leaves a default ConfigData's langId.
    ConfigData settings;
    settings.LoadFromFile();
    AppMessageBox(GetLangText(settings.langId, kErrorProviderUpdateMissing),
                  GetLangText(settings.langId, kCaptionError), MB_ICONERROR);
    OpenUrlInDesktop(kProviderUpdateCatalogUrl);
}

// Runs the provider probe when no installation of this process has run it yet; the error word
// of a failed probe, 0 otherwise.
std::uint32_t ProbeProviderOnce()
{
    // exchange sets the process-wide flag and returns its old value. Only the first caller probes;
    // every later caller returns 0, even when that first probe failed.
    if (g_cspProbeDone.exchange(true))
        return 0;
    const std::string library = ReadMachineConfigValue(machine_key::ProviderLibrary);
    const ProviderProbeResult probe = ProbeProviderLibrary(library);
    if (!probe.refusal.empty())
        WriteLog("Provider library %s not loaded: %s\n", library.c_str(), probe.refusal.c_str());
    // A release failure returns its error without the update message or the error log lines; only
    // a load failure falls through to them.
    switch (probe.outcome) {
    case ProviderProbeResult::Outcome::Loaded: return 0;
    case ProviderProbeResult::Outcome::ReleaseFailed: return probe.error;
    case ProviderProbeResult::Outcome::LoadFailed: break;
    }
    // A signature refusal also shows the update message and opens the catalog page before the
    // common logging below.
    if (probe.error == NTE_BAD_SIGNATURE)
        ReportProviderNeedsUpdate();
    WriteLog("WIN32 error: \"%s\"\n", SystemErrorText(probe.error).c_str());
    WriteLog("CryptAcquireContext failed. ErrorCode: %i.\n", static_cast<int>(probe.error));
    return probe.error;
}

// Everything after the current user's store opened; `error` ends up 0 exactly on success.
void InstallIntoMyStores(const char* certificateText, std::u16string& containerName, CertificateStores& stores,
                         std::unique_ptr<CertificateStore>& userStore, std::uint32_t& error)
{
    // A null text is decoded as empty, which comes back with no certificate and so ends here with
    // NTE_FAIL.
    DecodedCertificate decoded = DecodeCertificateText(certificateText ? certificateText : "");
    if (!decoded.certificate) {
        WriteLog("A new certificate could not be created. ErrorCode: %i\n", static_cast<int>(decoded.error));
        error = NTE_FAIL;
        return;
    }
    // Set before the probe, so the caller gets the container name even when a later step fails.
    containerName = KeyContainerName(decoded.certificate.get());

    error = ProbeProviderOnce();
    if (error != 0)
        return;

    std::optional<StoreCertificate> certificate;
    // An empty DER leaves `certificate` unset. The key binding starts as nullopt and is filled in
    // after this check.
    if (std::vector<std::uint8_t> der = CertificateDer(decoded.certificate.get()); !der.empty())
        certificate = StoreCertificate{der, Sha1Thumbprint(der), std::nullopt, {}};
    if (!certificate) {
        WriteLog("Key info fail to set.\n");
        error = NTE_FAIL;
        return;
    }
    certificate->keyProvInfo = RemoteKeyProviderBinding(containerName);
    WriteLog("Key info set.\n");

    // A true result from Add counts as failure here. An existing copy is replaced and inherits its
    // properties.
    if (userStore->Add(*certificate, AddDisposition::ReplaceExistingInheritProperties)) {
        WriteLog("The addition of the certificate failed.\n");
        error = NTE_FAIL;
        return;
    }
    WriteLog("The certificate has been add. Continue.\n");
    // Closes the current user's store before the machine store opens; the caller's pointer is null
    // from here on.
    userStore.reset();

    std::error_code openError;
    // Both outcomes at the machine store are only logged; `error` stays 0 from the probe, so
    // success rests on the user store alone.
    auto machineStore = stores.Open(StoreLocation::LocalMachine, "My", openError);
    if (!machineStore)
        WriteLog("Access denie. Can not open system store as LOCAL_MACHINE\n");
    else if (machineStore->Add(*certificate, AddDisposition::ReplaceExistingInheritProperties))
        WriteLog("The addition of the certificate into LOCAL_MACHINE failed.\n");
}

}  // namespace

bool InstallCredentialCertificate(const char* certificateText, std::u16string& containerName)
{
    FolderCertificateStores stores = SystemCertificateStores();
    return InstallCredentialCertificate(certificateText, containerName, stores);
}

bool InstallCredentialCertificate(const char* certificateText, std::u16string& containerName, CertificateStores& stores)
{
    std::error_code openError;
    std::unique_ptr<CertificateStore> userStore = stores.Open(StoreLocation::CurrentUser, "My", openError);
    if (!userStore) {
        WriteLog("Error opening system store. ErrorCode: %i.\n", openError.value());
        return false;
    }
    WriteLog("opening system store.\n");

    std::uint32_t error = 0;
    // containerName may already be set when an exception turns the result into NTE_FAIL.
    try {
        InstallIntoMyStores(certificateText, containerName, stores, userStore, error);
    } catch (const std::exception& e) {
        WriteLog("Exception : %s\n", e.what());
        error = NTE_FAIL;
    }
    // Every path past the store's opening says so on standard output, not in the log; at once,
    // also when the output is a file or a pipe (as a desktop session gives it).
    std::fputs("Cleanup\n", stdout);
    std::fflush(stdout);
    return error == 0;
}

bool InstallCaCertificate(const std::string& certificateText)
{
    FolderCertificateStores stores = SystemCertificateStores();
    return InstallCaCertificate(certificateText, stores);
}

bool InstallCaCertificate(const std::string& certificateText, CertificateStores& stores)
{
    try {
        DecodedCertificate decoded = DecodeCertificateText(certificateText);
        // ERROR_INVALID_DATA means base64 decoding failed or gave no bytes; any other null
        // certificate is a parse failure.
        if (decoded.error == ERROR_INVALID_DATA) {
            WriteLog("DEREncode is Invalid {Can not base64 decode} \n");
            return false;
        }
        if (!decoded.certificate) {
            WriteLog("Cert is NULL \n");
            return false;
        }
        X509* certificate = decoded.certificate.get();
        // A certificate without the extension is not treated as a CA.
        if (X509_get_ext_by_NID(certificate, NID_basic_constraints, -1) < 0) {
            WriteLog("No BASIC_CONSTRAINT extension.");
            return false;
        }
        // The deleter frees the decoded extension on every return below, including the throwing
        // ones.
        std::unique_ptr<BASIC_CONSTRAINTS, BasicConstraintsDeleter> constraints(
            static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(certificate, NID_basic_constraints, nullptr, nullptr)));
        if (!constraints) {
            WriteLog("IsCACert CryptDecodeObject failed! error 0x%lx \n",
                     static_cast<unsigned long>(CRYPT_E_ASN1_BADTAG));
            return false;
        }
        // For example, an end-entity certificate with cA FALSE returns false and is not stored.
        if (!constraints->ca)
            return false;

        // Issuer and subject are compared by their encoding; equal means self-issued, which goes
        // to "ROOT".
        const bool selfIssued = SameEncodedName(X509_get_issuer_name(certificate), X509_get_subject_name(certificate));
        std::error_code openError;
        // A store that does not open, or DER that does not convert, is skipped silently, and the
        // result stays true.
        if (auto store = stores.Open(StoreLocation::CurrentUser, selfIssued ? "ROOT" : "CA", openError)) {
            if (auto entry = StoreCertificate::FromDer(CertificateDer(certificate)))
                store->Add(*entry, AddDisposition::AddNewerInheritProperties);
        }
        return true;
    } catch (const std::exception&) {
        WriteLog("Exception! error 0x%lx \n", static_cast<unsigned long>(NTE_FAIL));
        return false;
    }
}
