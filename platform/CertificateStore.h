#pragma once
// Certificate stores: the current user's and the local machine's "My" store and the current
// user's "CA" and "ROOT" stores. Credential code talks to this interface only; the folder
// implementation (FolderCertificateStore.h) is the real one, tests may put a double in its place.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Where a store lives: the user's own stores or the machine-wide ones.
enum class StoreLocation {
    CurrentUser,
    LocalMachine
};

// The key-provider binding of a certificate: which provider holds its private key and under
// which container. Texts are UTF-8.
struct KeyProvInfo {
    std::string containerName;
    std::string providerName;
    std::uint32_t providerType = 0;
    std::uint32_t flags = 0;
    std::uint32_t keySpec = 0;

    bool operator==(const KeyProvInfo&) const = default;
};

// One certificate as a store holds it: its DER bytes, the thumbprint that names it, and its
// properties. Property names and values are single lines of UTF-8 text.
struct StoreCertificate {
    std::vector<std::uint8_t> der;
    std::string thumbprint;  // SHA-1 of der, 40 upper-case hexadecimal digits
    std::optional<KeyProvInfo> keyProvInfo;
    std::map<std::string, std::string> properties;  // every property other than the binding

    // A certificate with no properties yet; nullopt when the bytes are no certificate.
    static std::optional<StoreCertificate> FromDer(std::vector<std::uint8_t> der);
};

// How an addition treats a certificate already in the store with the same issuer name and
// serial number (a "matching" certificate).
enum class AddDisposition {
    // A match is replaced by the new certificate; properties the new one does not set are
    // taken over from the match.
    ReplaceExistingInheritProperties,
    // As above, but only when the match's validity starts earlier than the new one's;
    // otherwise the store is left as it is and the addition reports that the certificate exists.
    AddNewerInheritProperties,
};

// An opened store. Every operation takes the store's lock for its own duration, so other
// processes see a store either before or after an operation, never half-way.
class CertificateStore {
public:
    virtual ~CertificateStore() = default;

    // An empty error code on success; std::errc::file_exists when add-newer kept an existing copy.
    virtual std::error_code Add(const StoreCertificate& certificate, AddDisposition disposition) = 0;

    // A snapshot of the store's certificates in thumbprint order. Deleting entries of the
    // snapshot while walking through it is safe.
    virtual std::vector<StoreCertificate> Enumerate() = 0;

    // The certificate with this thumbprint (any letter case), if the store holds it.
    virtual std::optional<StoreCertificate> Find(std::string_view thumbprint) = 0;

    // The certificates with the issuer name and serial number of `certificate` (compared as
    // SameIssuerAndSerial does), in thumbprint order.
    virtual std::vector<StoreCertificate> Matching(const StoreCertificate& certificate) = 0;

    // Removes the certificate with the thumbprint of `certificate`; removing one that is no
    // longer there succeeds.
    virtual std::error_code Delete(const StoreCertificate& certificate) = 0;
};

// Opens stores by location and name ("My", "CA", "ROOT").
class CertificateStores {
public:
    virtual ~CertificateStores() = default;

    // Null with `error` set when the store cannot be opened for writing; a store the caller may
    // not change counts as one that cannot be opened (std::errc::permission_denied or the
    // file system's own reason).
    virtual std::unique_ptr<CertificateStore> Open(StoreLocation location, std::string_view name,
                                                   std::error_code& error) = 0;
};
