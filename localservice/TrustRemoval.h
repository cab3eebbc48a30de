// Taking what the local service's test PKIs put into a client's certificate stores out again:
// the user's "ROOT", "CA" and "My" stores (folders of one stores folder, as
// docs/certificate-stores.md has them), into which the program puts each credential's chain.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <openssl/x509.h>

namespace localservice {

struct StoredCertificate {
    std::string store;  // "ROOT", "CA" or "My"
    std::string thumbprint;
    std::string subject;  // "CN=..., O=..., C=..."
};

struct TrustRemoval {
    std::vector<StoredCertificate> removed;
    // Roots that stay although they bear the name of one of the roots given: another key's (the
    // root of a state folder not given, or one of the user's own).
    std::vector<StoredCertificate> namesakesLeft;
    std::string failure;  // empty when every store was read and every removal done
};

// Removes from the stores under `storesFolder` each of `roots` and every certificate issued under
// one of them, directly or through certificates so removed (an issuer counts only when its key
// verifies the signature), and nothing else. A store folder that is not there is not made. The
// stores are held locked, as every writer of them locks them, from the reading to the last removal.
TrustRemoval RemoveTrust(const std::vector<X509*>& roots, const std::filesystem::path& storesFolder);

}  // namespace localservice
