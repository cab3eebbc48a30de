/*
 * Removes certificates from the current user's and then the local machine's "My" store, and makes
 * the texts the credential list shows. Each store is handled inside its own try, so an exception
 * at the user store is logged and the machine store is still visited. RemoveStaleCspCertificates
 * shares one StoredTexts across both stores, so the set of stored texts is built at most once, and
 * only when a provider-bound certificate is met. The name and expiry helpers read an OpenSSL
 * certificate.
 */
#include "credentials/CertificateRemoval.h"

#include "core/Base64.h"
#include "core/TextConversion.h"
#include "core/WriteLog.h"
#include "credentials/CertificateText.h"
#include "credentials/LocalDateText.h"
#include "credentials/RemoteKeyProvider.h"
#include "credentials/SystemCertificateStores.h"
#include "platform/SystemErrorText.h"

#include <clocale>
#include <ctime>
#include <exception>
#include <locale.h>
#include <stdexcept>
#include <unordered_set>

namespace {

// Both removals walk the current user's "My" store, then the local machine's.
constexpr StoreLocation kMyStores[] = {StoreLocation::CurrentUser, StoreLocation::LocalMachine};

void LogStoreOpened(StoreLocation location)
{
    if (location == StoreLocation::CurrentUser)
        WriteLog("opening HKCU store\n");
    else
        WriteLog("opening HKLM store\n");
}

void LogStoreException(StoreLocation location, const std::exception& e)
{
    if (location == StoreLocation::CurrentUser)
        WriteLog("Exception 1: %s\n", e.what());
    else
        WriteLog("Exception 2: %s\n", e.what());
}

// The certificate is decoded only after the store opens, once per store; a store that cannot open
// skips decoding entirely.
void RemoveMatchingCertificates(const std::string& certificateText, CertificateStores& stores, StoreLocation location)
{
    std::error_code openError;
    auto store = stores.Open(location, "My", openError);
    if (!store)
        return;
    LogStoreOpened(location);

    const DecodedCertificate decoded = DecodeCertificateText(certificateText);
    if (!decoded.certificate) {
        // A bad text is logged once for each store that opened.
        WriteLog("WIN32 error: \"%s\"\n", SystemErrorText(decoded.error).c_str());
        return;
    }
    const auto certificate = StoreCertificate::FromDer(CertificateDer(decoded.certificate.get()));
    if (!certificate)
        return;
    // The matches are a snapshot, so each can go without losing the place.
    for (const StoreCertificate& entry : store->Matching(*certificate))
        if (const std::error_code error = store->Delete(entry))
            WriteLog("WIN32 error: \"%s\"\n", error.message().c_str());
}

// The stored certificate texts as the comparison takes them (UTF-8, byte for byte), made once
// for the whole walk, at its first bound certificate: stores without one cost nothing per
// stored credential.
class StoredTexts {
public:
    // Keeps a reference, so `settings` must outlive the walk.
    explicit StoredTexts(const ConfigData& settings) : m_settings(settings) {}

    // A certificate that no convertible text protects meets, in the comparison with every
    // stored text, the one that cannot be converted: that ends the walk as the conversion's
    // error.
    bool Contains(const std::string& text)
    {
        if (!m_made)
            Make();
        if (m_texts.count(text))
            return true;
        // The thrown range_error is caught per store by RemoveStaleCspCertificates. The next store
        // throws again at its first certificate that is not found.
        if (!m_failure.empty())
            throw std::range_error(m_failure);
        return false;
    }

private:
    void Make()
    {
        m_made = true;
        m_texts.reserve(m_settings.certStorage.size());
        for (const CertStorageEntry& entry : m_settings.certStorage) {
            try {
                m_texts.insert(WideToUtf8(entry.derEncode));
            } catch (const std::range_error& e) {
                // Only the first conversion failure's message is kept; any texts that do convert
                // are still added.
                if (m_failure.empty())
                    m_failure = e.what();
            }
        }
    }

    const ConfigData& m_settings;
    bool m_made = false;
    std::unordered_set<std::string> m_texts;
    std::string m_failure;  // why a stored text has no UTF-8 form; empty when all have one
};

void RemoveUnstoredBoundCertificates(StoredTexts& stored, CertificateStores& stores, StoreLocation location)
{
    std::error_code openError;
    auto store = stores.Open(location, "My", openError);
    if (!store)
        return;
    for (const StoreCertificate& entry : store->Enumerate()) {
        // Certificates with no binding, or bound to another provider, are never touched.
        if (!entry.keyProvInfo || entry.keyProvInfo->providerName != kRemoteKeyProviderName)
            continue;
        // The comparison is byte for byte against the base64 of the stored DER.
        if (!stored.Contains(Base64Encode(entry.der.data(), entry.der.size())))
            store->Delete(entry);
    }
}

std::u16string CommonName(const X509_NAME* name)
{
    if (!name)
        return {};
    // Starting at -1 finds the first common-name entry, so a name with several takes the first.
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0)
        return {};
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    // ASN1_STRING_to_UTF8 allocates the buffer. The catch below lets OPENSSL_free run even when
    // the conversion throws.
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return {};
    std::u16string text;
    try {
        text = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length)));
    } catch (const std::exception&) {
        text.clear();
    }
    OPENSSL_free(utf8);
    return text;
}

}  // namespace

void RemoveCertificateFromStores(const std::string& certificateText)
{
    FolderCertificateStores stores = SystemCertificateStores();
    RemoveCertificateFromStores(certificateText, stores);
}

void RemoveCertificateFromStores(const std::string& certificateText, CertificateStores& stores)
{
    // The user store comes first, then the machine store, each caught on its own.
    for (StoreLocation location : kMyStores) {
        try {
            RemoveMatchingCertificates(certificateText, stores, location);
        } catch (const std::exception& e) {
            LogStoreException(location, e);
        }
    }
}

void RemoveStaleCspCertificates(const ConfigData& settings)
{
    FolderCertificateStores stores = SystemCertificateStores();
    RemoveStaleCspCertificates(settings, stores);
}

void RemoveStaleCspCertificates(const ConfigData& settings, CertificateStores& stores)
{
    StoredTexts stored(settings);
    for (StoreLocation location : kMyStores) {
        try {
            RemoveUnstoredBoundCertificates(stored, stores, location);
        } catch (const std::exception& e) {
            LogStoreException(location, e);
        }
    }
}

std::u16string GetCertSubjectCommonName(const X509* certificate)
{
    return certificate ? CommonName(X509_get_subject_name(certificate)) : std::u16string();
}

std::u16string GetCertIssuerCommonName(const X509* certificate)
{
    return certificate ? CommonName(X509_get_issuer_name(certificate)) : std::u16string();
}

std::u16string GetCertExpiryText(const X509* certificate)
{
    if (!certificate)
        return {};
    std::tm utc{};
    // ASN1_TIME_to_tm gives the time in UTC. timegm turns it into an instant, and localtime_r only
    // checks that the instant has a local date.
    if (ASN1_TIME_to_tm(X509_get0_notAfter(certificate), &utc) != 1)
        throw std::invalid_argument("certificate end of validity cannot be read");
    const std::time_t instant = timegm(&utc);
    std::tm local{};
    if (!localtime_r(&instant, &local))
        throw std::invalid_argument("certificate end of validity out of range");
    return FormatLocalDateText(instant);
}
