#pragma once
// The certificate stores as folders (format in README.md, "Certificate stores"): one folder per
// store holding, for each certificate, "<THUMBPRINT>.der" and "<THUMBPRINT>.properties", plus a
// ".lock" file that writers lock exclusively and readers shared.

#include "platform/CertificateStore.h"

#include <filesystem>

class FolderCertificateStore final : public CertificateStore {
public:
    // Opens (creating when missing) the store kept in `folder`. Null with `error` set when the
    // folder cannot be created or written.
    static std::unique_ptr<FolderCertificateStore> Open(const std::filesystem::path& folder,
                                                        std::error_code& error);
    ~FolderCertificateStore() override;
    FolderCertificateStore(const FolderCertificateStore&) = delete;
    FolderCertificateStore& operator=(const FolderCertificateStore&) = delete;

    std::error_code Add(const StoreCertificate& certificate, AddDisposition disposition) override;
    std::vector<StoreCertificate> Enumerate() override;
    std::optional<StoreCertificate> Find(std::string_view thumbprint) override;
    std::error_code Delete(const StoreCertificate& certificate) override;

private:
    FolderCertificateStore(std::filesystem::path folder, int lockFd);

    std::filesystem::path folder_;
    int lockFd_;
};

// Opens stores as subfolders named after the store: the current user's under one root, the
// local machine's under another. An empty local-machine root means the machine's stores are
// out of reach (none configured): opening one is denied.
class FolderCertificateStores final : public CertificateStores {
public:
    FolderCertificateStores(std::filesystem::path currentUserRoot,
                            std::filesystem::path localMachineRoot);

    std::unique_ptr<CertificateStore> Open(StoreLocation location, std::string_view name,
                                           std::error_code& error) override;

private:
    std::filesystem::path currentUserRoot_;
    std::filesystem::path localMachineRoot_;
};
