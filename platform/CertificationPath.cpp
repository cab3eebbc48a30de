/*
 * Builds a certificate's path by following issuer links through the current user's CA and ROOT
 * stores, which are read once per call. The walk stops at a self-issued certificate, at an issuer
 * the stores do not hold, or at ten elements.
 */
#include "platform/CertificationPath.h"

#include "platform/CertificateFields.h"
#include "platform/X509Certificate.h"

#include <algorithm>

namespace {

// A path longer than this is a loop of certificates issuing each other.
constexpr std::size_t kMaxPathLength = 10;

std::vector<X509Ptr> IssuingCertificates(CertificateStores& stores)
{
    std::vector<X509Ptr> certificates;
    // CA certificates come before ROOT ones, so when both hold a fitting issuer the CA copy is
    // taken. Stores that cannot be opened and entries that do not parse are skipped.
    for (const char* name : {"CA", "ROOT"}) {
        std::error_code error;
        const auto store = stores.Open(StoreLocation::CurrentUser, name, error);
        if (!store)
            continue;
        for (const StoreCertificate& entry : store->Enumerate())
            if (X509Ptr parsed = ParseCertificateDer(entry.der))
                certificates.push_back(std::move(parsed));
    }
    return certificates;
}

const X509* FindIssuer(const X509* certificate, const std::vector<X509Ptr>& candidates)
{
    for (const X509Ptr& candidate : candidates)
        if (IssuedBy(certificate, candidate.get()))
            return candidate.get();
    return nullptr;
}

}  // namespace

std::vector<CertificationPathElement> BuildCertificationPath(const X509* certificate, CertificateStores& stores)
{
    if (!certificate)
        return {};
    const std::vector<X509Ptr> candidates = IssuingCertificates(stores);
    std::vector<CertificationPathElement> path{{DisplayNameText(X509_get_subject_name(certificate)), true}};
    const X509* current = certificate;
    // Example: a leaf, an intermediate held in CA and a self-issued root in ROOT build [leaf,
    // intermediate, root], which is reversed below so that the root comes first.
    while (path.size() < kMaxPathLength
           && !SameEncodedName(X509_get_issuer_name(current), X509_get_subject_name(current))) {
        const X509* issuer = FindIssuer(current, candidates);
        if (!issuer) {
            path.push_back({DisplayNameText(X509_get_issuer_name(current)), false});
            break;
        }
        path.push_back({DisplayNameText(X509_get_subject_name(issuer)), true});
        current = issuer;
    }
    std::reverse(path.begin(), path.end());
    return path;
}
