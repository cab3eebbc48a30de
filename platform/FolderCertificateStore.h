#pragma once
// The certificate stores as folders (format in README.md, "Certificate stores"): one folder per
// store holding, for each certificate, "<THUMBPRINT>.der" and "<THUMBPRINT>.properties", plus a
// ".lock" file (0600: the writers' and the store owner's alone, see StoreLockFile.h) that writers
// lock exclusively and this program's readers shared.

#include "platform/CertificateStore.h"
#include "platform/UniqueFd.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// How long a store operation waits for the store's lock while another holds it, on a worker ...
inline constexpr std::chrono::milliseconds kStoreLockWait{5000};
// ... and on the GUI thread, whose windows do not paint meanwhile.
inline constexpr std::chrono::milliseconds kStoreLockWaitOnGuiThread{1000};

// What an operation does when another (another program, as a rule) holds its store's lock: it
// waits up to `limit` and then ends without touching the store: an addition or a deletion with
// std::errc::resource_unavailable_try_again, a reading with nothing found, an opening with no
// store. `onHeld` hears of each such end, with the store's folder and the time waited. The next
// operation tries again; after such an end it tries once without waiting, until one gets the lock.
struct StoreLockWait {
    using HeldNotice = std::function<void(const std::filesystem::path& folder, std::chrono::milliseconds waited)>;
    std::chrono::milliseconds limit = kStoreLockWait;
    HeldNotice onHeld;
};

class FolderCertificateStore final : public CertificateStore {
public:
    // Opens (creating when missing) the store kept in `folder`. Null with `error` set when the
    // folder cannot be created or written, or its lock is held past the limit.
    static std::unique_ptr<FolderCertificateStore> Open(const std::filesystem::path& folder, std::error_code& error,
                                                        const StoreLockWait& wait = {});
    // The same, holding the store's lock exclusively until the object ends: no other writer (and
    // no reader that locks) gets in meanwhile, so the store is read once, at its first use, and
    // its operations work from what was read.
    static std::unique_ptr<FolderCertificateStore> OpenHeld(const std::filesystem::path& folder, std::error_code& error,
                                                            const StoreLockWait& wait = {});
    // A held store gives its lock up for a while (and forgets what it read) ...
    void LetGo();
    // ... and takes it again, to read the store afresh at its next use. When the lock stays held
    // by another past the limit, the next operation tries again.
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

    class LockGuard;

    FolderCertificateStore(std::filesystem::path folder, UniqueFd lock, bool held, StoreLockWait wait);
    static std::unique_ptr<FolderCertificateStore> Open(const std::filesystem::path& folder, bool held,
                                                        std::error_code& error, const StoreLockWait& wait);
    // Takes the store's lock for one operation (`guard` holds it until the operation's end), or,
    // for a held store, takes it again when it had been let go. Empty when the store is locked.
    std::error_code Lock(int operation, std::optional<LockGuard>& guard);
    // The certificates by thumbprint: read now, or, while the store is held, as read at its
    // first use and kept up to date by its own operations. Parsed files come from a cache of
    // the process, so only files that changed since any earlier reading are parsed again.
    Index& Entries();
    const StoreCertificate& Full(const std::string& thumbprint, Entry& entry);

    std::filesystem::path m_folder;
    UniqueFd m_lock;  // the store's lock file (see StoreLockFile.h)
    bool m_held;
    bool m_locked;  // a held store that holds its lock now
    StoreLockWait m_wait;
    std::unique_ptr<Index> m_index;
};

// Whether the stores an object opens are locked for each operation or held until it ends.
enum class StoreHolding {
    PerOperation,
    UntilEnd
};

// Opens stores as subfolders named after the store: the current user's under one root, the
// local machine's under another. Folders it makes get their modes whatever the umask: the current
// user's 0700, the local machine's 0755 (its files are 0644, its lock file 0600). An empty
// local-machine root means the machine's stores are out of reach (none configured): opening one
// is denied. Its stores wait up to `lockWait` for a lock that another holds (see StoreLockWait).
// With StoreHolding::UntilEnd each store is opened once, held (see OpenHeld) and lent out by
// every Open until this object ends: the stores of one stretch of several operations. The stores
// held together are always locked in one order, that of their folders' paths, so that two such
// objects (in this process or another) never wait for each other: a store opened after one that
// comes later in that order makes the later ones give their locks up and take them again behind it.
class FolderCertificateStores final : public CertificateStores {
public:
    FolderCertificateStores(std::filesystem::path currentUserRoot, std::filesystem::path localMachineRoot,
                            StoreHolding holding = StoreHolding::PerOperation,
                            std::chrono::milliseconds lockWait = kStoreLockWait);
    FolderCertificateStores(FolderCertificateStores&&) noexcept;
    ~FolderCertificateStores() override;

    std::unique_ptr<CertificateStore> Open(StoreLocation location, std::string_view name,
                                           std::error_code& error) override;

    // Called when a store folder that is there already grants more than the program would give
    // it (the current user's 0700, the local machine's 0755): it is used, and this can log it.
    using LooseFolderNotice = std::function<void(const std::filesystem::path& folder, mode_t found, mode_t wanted)>;
    void OnLooseFolder(LooseFolderNotice notice) { m_looseFolder = std::move(notice); }
    // Called when an operation of one of its stores ended because another held the store's lock.
    void OnLockHeld(StoreLockWait::HeldNotice notice) { m_lockWait.onHeld = std::move(notice); }

private:
    std::filesystem::path m_currentUserRoot;
    std::filesystem::path m_localMachineRoot;
    StoreHolding m_holding;
    StoreLockWait m_lockWait;
    LooseFolderNotice m_looseFolder;
    std::map<std::string, std::unique_ptr<FolderCertificateStore>> m_held;
};
