/*
 * Removes certificates chaining to given roots from the CA, My and ROOT store folders that exist.
 * Each store stays open and locked until the function returns, and every parsable certificate is
 * collected first. Repeated passes then mark any certificate equal to, or issued by, an issuer
 * found so far, with each found one becoming an issuer, until a pass adds nothing. Marked
 * certificates are deleted. Unmarked ROOT certificates sharing a root's subject name are reported
 * as namesakes.
 */
#include "localservice/TrustRemoval.h"

#include <algorithm>
#include <memory>

#include "localservice/TestPki.h"
#include "platform/FolderCertificateStore.h"
#include "platform/X509Certificate.h"

namespace localservice {

namespace fs = std::filesystem;

namespace {

// store points at a string literal from the loop list. from points into a store kept alive in held
// until the function ends.
struct Entry {
    const char* store;
    CertificateStore* from;
    StoreCertificate certificate;
    ::X509Ptr parsed;
    bool underRoots = false;
};

StoredCertificate Described(const Entry& entry)
{
    return {entry.store, entry.certificate.thumbprint, SubjectText(entry.parsed.get())};
}

}  // namespace

TrustRemoval RemoveTrust(const std::vector<X509*>& roots, const fs::path& storesFolder)
{
    TrustRemoval result;
    // Each store is held from its opening to the end. Opened in the order of their folders' paths,
    // the order every holder of several stores takes them in, none has to let its lock go meanwhile.
    FolderCertificateStores stores(storesFolder, {}, StoreHolding::UntilEnd);
    std::vector<std::unique_ptr<CertificateStore>> held;
    std::vector<Entry> entries;
    for (const char* name : {"CA", "My", "ROOT"}) {
        std::error_code error;
        if (!fs::is_directory(storesFolder / name, error))
            continue;
        auto store = stores.Open(StoreLocation::CurrentUser, name, error);
        // An open failure returns before anything is deleted. resource_unavailable_try_again is
        // reported as the store being locked.
        if (!store) {
            result.failure = (storesFolder / name).string() + ": "
                             + (error == std::errc::resource_unavailable_try_again
                                    ? std::string("locked by another program (end the program, then try again)")
                                    : error.message());
            return result;
        }
        // Certificates whose DER does not parse are skipped, so they are neither removed nor
        // reported.
        for (StoreCertificate& certificate : store->Enumerate())
            if (::X509Ptr parsed = ParseCertificateDer(certificate.der))
                entries.push_back({name, store.get(), std::move(certificate), std::move(parsed)});
        held.push_back(std::move(store));
    }

    // The roots, then whatever they issued, then whatever that issued, until nothing more is found.
    std::vector<const X509*> issuers(roots.begin(), roots.end());
    // Issuers grow within a pass, so a store order of CA, My, ROOT still marks intermediate, leaf
    // and root in one pass. The next pass finds nothing and stops.
    for (bool found = true; found;) {
        found = false;
        for (Entry& entry : entries) {
            if (entry.underRoots)
                continue;
            const X509* certificate = entry.parsed.get();
            entry.underRoots = std::any_of(issuers.begin(), issuers.end(), [certificate](const X509* issuer) {
                return X509_cmp(certificate, issuer) == 0 || IssuedBy(certificate, issuer);
            });
            if (entry.underRoots) {
                issuers.push_back(certificate);
                found = true;
            }
        }
    }

    for (const Entry& entry : entries) {
        if (entry.underRoots) {
            // A failed delete records its path and goes on, so the failure keeps the last one.
            // That certificate is not listed as removed.
            if (const std::error_code error = entry.from->Delete(entry.certificate)) {
                result.failure =
                    (storesFolder / entry.store / entry.certificate.thumbprint).string() + ": " + error.message();
                continue;
            }
            result.removed.push_back(Described(entry));
        } else if (std::string_view(entry.store) == "ROOT"
                   && std::any_of(roots.begin(), roots.end(), [&entry](const X509* root) {
                          return SameEncodedName(X509_get_subject_name(entry.parsed.get()),
                                                 X509_get_subject_name(root));
                      })) {
            result.namesakesLeft.push_back(Described(entry));
        }
    }
    return result;
}

}  // namespace localservice
