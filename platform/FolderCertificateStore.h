#pragma once
// The certificate stores as folders (format in README.md, "Certificate stores"): one folder per
// store holding, for each certificate, "<THUMBPRINT>.der" and "<THUMBPRINT>.properties", plus a
// ".lock" file that writers lock exclusively and readers shared.

#include "platform/CertificateStore.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

class FolderCertificateStore final : public CertificateStore {
public:
    // Opens (creating when missing) the store kept in `folder`. Null with `error` set when the
    // folder cannot be created or written.
    static std::unique_ptr<FolderCertificateStore> Open(const std::filesystem::path& folder, std::error_code& error);
    // The same, holding the store's lock exclusively until the object ends: no other writer (and
    // no reader that locks) gets in meanwhile, so the store is read once, at its first use, and
    // its operations work from what was read.
    static std::unique_ptr<FolderCertificateStore> OpenHeld(const std::filesystem::path& folder,
                                                            std::error_code& error);
    // A held store gives its lock up for a while (and forgets what it read) ...
    void LetGo();
    // ... and takes it again, to read the store afresh at its next use.
    void TakeAgain();
    ~FolderCertificateStore() override;
    FolderCertificateStore(const FolderCertificateStore&) = delete;
    FolderCertificateStore& operator=(const FolderCertificateStore&) = delete;

    std::error_code Add(const StoreCertificate& certificate, AddDisposition disposition) override;
    std::vector<StoreCertificate> Enumerate() override;
    std::optional<StoreCertificate> Find(std::string_view thumbprint) override;
    std::vector<StoreCertificate> Matching(const StoreCertificate& certificate) override;
    std::error_code Delete(const StoreCertificate& certificate) override;

private:
    struct Entry;
    using Index = std::map<std::string, Entry>;

    FolderCertificateStore(std::filesystem::path folder, int lockFd, bool held);
    static std::unique_ptr<FolderCertificateStore> Open(const std::filesystem::path& folder, bool held,
                                                        std::error_code& error);
    // The certificates by thumbprint: read now, or, while the store is held, as read at its
    // first use and kept up to date by its own operations. Parsed files come from a cache of
    // the process, so only files that changed since any earlier reading are parsed again.
    Index& Entries();
    const StoreCertificate& Full(const std::string& thumbprint, Entry& entry);

    std::filesystem::path m_folder;
    int m_lockFd;
    bool m_held;
    std::unique_ptr<Index> m_index;
};

// Whether the stores an object opens are locked for each operation or held until it ends.
enum class StoreHolding {
    PerOperation,
    UntilEnd
};

// Opens stores as subfolders named after the store: the current user's under one root, the
// local machine's under another. Folders it makes get their modes whatever the umask: the current
// user's 0700, the local machine's 0755 (its files are 0644). An empty local-machine root means the machine's stores are
// out of reach (none configured): opening one is denied.
// With StoreHolding::UntilEnd each store is opened once, held (see OpenHeld) and lent out by
// every Open until this object ends: the stores of one stretch of several operations. The stores
// held together are always locked in one order, that of their folders' paths, so that two such
// objects (in this process or another) never wait for each other: a store opened after one that
// comes later in that order makes the later ones give their locks up and take them again behind it.
class FolderCertificateStores final : public CertificateStores {
public:
    FolderCertificateStores(std::filesystem::path currentUserRoot, std::filesystem::path localMachineRoot,
                            StoreHolding holding = StoreHolding::PerOperation);
    FolderCertificateStores(FolderCertificateStores&&) noexcept;
    ~FolderCertificateStores() override;

    std::unique_ptr<CertificateStore> Open(StoreLocation location, std::string_view name,
                                           std::error_code& error) override;

    // Called when a store folder that is there already grants more than the program would give
    // it (the current user's 0700, the local machine's 0755): it is used, and this can log it.
    using LooseFolderNotice = std::function<void(const std::filesystem::path& folder, mode_t found, mode_t wanted)>;
    void OnLooseFolder(LooseFolderNotice notice) { m_looseFolder = std::move(notice); }

private:
    std::filesystem::path m_currentUserRoot;
    std::filesystem::path m_localMachineRoot;
    StoreHolding m_holding;
    LooseFolderNotice m_looseFolder;
    std::map<std::string, std::unique_ptr<FolderCertificateStore>> m_held;
};
