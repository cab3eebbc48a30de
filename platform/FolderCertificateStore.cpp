#include "platform/FolderCertificateStore.h"

#include "platform/AtomicFile.h"
#include "platform/FolderListing.h"
#include "platform/FolderModes.h"
#include "platform/StoreLockFile.h"
#include "platform/StoreProperties.h"
#include "platform/X509Certificate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFileMode = 0644;  // certificates and bindings are public; the provider reads them
constexpr mode_t kUserFolderMode = 0700;
// The machine's stores are read by the provider in every user's programs.
constexpr mode_t kMachineFolderMode = 0755;
constexpr std::uintmax_t kMaxEntryFileSize = 1 << 20;

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// The store's lock, taken within the store's limit on its lock file (opened when `lock` holds none,
// see StoreLockFile.h); a lock held past the limit is told to `wait.onHeld`.
std::error_code TakeStoreLock(UniqueFd& lock, int operation, const fs::path& folder, const StoreLockWait& wait)
{
    const auto start = std::chrono::steady_clock::now();
    const std::error_code error = LockStoreLockFile(lock, folder, operation, wait.limit);
    if (error == std::errc::resource_unavailable_try_again && wait.onHeld)
        wait.onHeld(folder,
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
    return error;
}

bool IsThumbprint(std::string_view text)
{
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::optional<std::vector<std::uint8_t>> ReadSmallFile(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size > kMaxEntryFileSize)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::error_code RemoveIfPresent(const fs::path& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return LastError();
    return {};
}

// A certificate file as read and parsed; its name is the thumbprint of `der`.
struct ParsedFile {
    std::vector<std::uint8_t> der;
    X509Ptr parsed;
};

// The certificate files of every store folder this process has read, by folder and thumbprint,
// each with the inode of the file it was read from: a later scan reads and parses only the
// files that changed. A file's content is tied to its name by the thumbprint, and writers
// replace files whole (a new file renamed over the old one), so the same inode under the same
// name is the same certificate; the folder's listing shows the inodes without a look at each file.
class ParsedFileCache {
public:
    // The parsed file `thumbprint`.der of the folder, listed with `inode`; null when it is
    // missing, no certificate, or not the certificate its name says.
    std::shared_ptr<const ParsedFile> Read(const fs::path& folder, const std::string& thumbprint, ino_t inode)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto& files = m_folders[folder.string()];
            if (const auto it = files.find(thumbprint); it != files.end() && it->second.inode == inode)
                return it->second.file;
        }
        auto der = ReadSmallFile(folder / (thumbprint + ".der"));
        X509Ptr parsed = der ? ParseCertificateDer(*der) : nullptr;
        // A file whose content no longer fits its name is not this entry.
        if (!parsed || Sha1Thumbprint(*der) != thumbprint)
            return nullptr;
        auto file = std::make_shared<const ParsedFile>(ParsedFile{std::move(*der), std::move(parsed)});
        Keep(folder, thumbprint, inode, file);
        return file;
    }

    // The same for a file not listed just now.
    std::shared_ptr<const ParsedFile> Read(const fs::path& folder, const std::string& thumbprint)
    {
        struct stat st {};
        if (::stat((folder / (thumbprint + ".der")).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return nullptr;
        return Read(folder, thumbprint, st.st_ino);
    }

    // The file `thumbprint`.der that this process has just written with these contents.
    void Written(const fs::path& folder, const std::string& thumbprint, std::shared_ptr<const ParsedFile> file)
    {
        struct stat st {};
        if (::stat((folder / (thumbprint + ".der")).c_str(), &st) == 0)
            Keep(folder, thumbprint, st.st_ino, std::move(file));
    }

    // Drops what no longer is in the folder.
    void KeepOnly(const fs::path& folder, const std::vector<std::pair<std::string, ino_t>>& listed)
    {
        std::lock_guard lock(m_mutex);
        auto& files = m_folders[folder.string()];
        std::erase_if(files, [&](const auto& item) {
            return !std::binary_search(listed.begin(), listed.end(), std::make_pair(item.first, item.second.inode));
        });
    }

private:
    struct Cached {
        ino_t inode;
        std::shared_ptr<const ParsedFile> file;
    };

    void Keep(const fs::path& folder, const std::string& thumbprint, ino_t inode,
              std::shared_ptr<const ParsedFile> file)
    {
        std::lock_guard lock(m_mutex);
        m_folders[folder.string()][thumbprint] = Cached{inode, std::move(file)};
    }

    std::mutex m_mutex;
    std::map<std::string, std::map<std::string, Cached>> m_folders;
};

ParsedFileCache& TheParsedFiles()
{
    static ParsedFileCache cache;
    return cache;
}

}  // namespace

std::optional<StoreCertificate> StoreCertificate::FromDer(std::vector<std::uint8_t> der)
{
    if (!ParseCertificateDer(der))
        return std::nullopt;
    StoreCertificate certificate;
    certificate.thumbprint = Sha1Thumbprint(der);
    certificate.der = std::move(der);
    return certificate;
}

namespace {

// The certificate files in the folder by thumbprint, in order, each with its inode.
std::vector<std::pair<std::string, ino_t>> ListCertificateFiles(const fs::path& folder)
{
    std::vector<std::pair<std::string, ino_t>> files;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return files;
    for (const FolderEntry& entry : ListFolder(fd)) {
        const std::string_view name = entry.name;
        if (name.size() == 44 && name.ends_with(".der") && IsThumbprint(name.substr(0, 40)) && IsRegularFile(fd, entry))
            files.emplace_back(name.substr(0, 40), entry.inode);
    }
    ::close(fd);
    std::sort(files.begin(), files.end());
    return files;
}

// The certificate with its properties.
StoreCertificate WithProperties(const fs::path& folder, const std::string& thumbprint, const ParsedFile& file)
{
    StoreCertificate certificate{file.der, thumbprint, std::nullopt, {}};
    if (auto properties = ReadSmallFile(folder / (thumbprint + ".properties")))
        ParseProperties(std::string_view(reinterpret_cast<const char*>(properties->data()), properties->size()),
                        certificate);
    return certificate;
}

// Properties first, then the certificate: a reader that finds the certificate finds its binding.
std::error_code WriteEntry(const fs::path& folder, const StoreCertificate& certificate)
{
    const std::string properties = FormatProperties(certificate);
    if (auto error = WriteFileAtomically(folder / (certificate.thumbprint + ".properties"),
                                         {reinterpret_cast<const std::uint8_t*>(properties.data()), properties.size()},
                                         kFileMode))
        return error;
    return WriteFileAtomically(folder / (certificate.thumbprint + ".der"), certificate.der, kFileMode);
}

std::error_code DeleteEntry(const fs::path& folder, const std::string& thumbprint)
{
    if (auto error = RemoveIfPresent(folder / (thumbprint + ".der")))
        return error;
    return RemoveIfPresent(folder / (thumbprint + ".properties"));
}

// An addition that replaces certificates of the same issuer and serial notes, before it writes,
// the new thumbprint and those it replaces, one a line, and removes the note when done. If its
// process dies in between, whoever opens the store next finishes it from the note.
constexpr char kReplacementNote[] = ".replacing";

std::error_code WriteReplacementNote(const fs::path& folder, const std::string& added,
                                     const std::vector<std::string>& replaced)
{
    std::string text = added + "\n";
    for (const auto& thumbprint : replaced)
        text += thumbprint + "\n";
    return WriteFileAtomically(folder / kReplacementNote,
                               {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, kFileMode);
}

// Finishes an addition cut short: when its new certificate is complete, the ones it replaces
// go; otherwise the old ones stay and what was written of the new one goes.
void FinishCutShortReplacement(const fs::path& folder)
{
    const auto note = ReadSmallFile(folder / kReplacementNote);
    if (!note)
        return;
    std::vector<std::string> thumbprints;
    std::string_view text(reinterpret_cast<const char*>(note->data()), note->size());
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (IsThumbprint(line))
            thumbprints.emplace_back(line);
    }
    if (!thumbprints.empty()) {
        const std::string& added = thumbprints.front();
        if (TheParsedFiles().Read(folder, added)) {
            for (auto it = thumbprints.begin() + 1; it != thumbprints.end(); ++it)
                if (*it != added)
                    DeleteEntry(folder, *it);
        } else {
            RemoveIfPresent(folder / (added + ".properties"));
        }
    }
    RemoveIfPresent(folder / kReplacementNote);
}

// Settles, under the store's exclusive lock, what writers killed in the middle of an operation
// left behind.
void SettleCutShortWriters(const fs::path& folder)
{
    FinishCutShortReplacement(folder);
    RemoveStaleTemporaryFiles(folder);
}

}  // namespace

// One certificate of the store: its parsed file, and the whole certificate once its properties
// have been read.
struct FolderCertificateStore::Entry {
    std::shared_ptr<const ParsedFile> file;
    std::optional<StoreCertificate> full;
};

// Holds the store's lock, taken for one operation, until the operation's end.
class FolderCertificateStore::LockGuard {
public:
    explicit LockGuard(int fd) : m_fd(fd) {}
    ~LockGuard() { ::flock(m_fd, LOCK_UN); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    int m_fd;
};

FolderCertificateStore::FolderCertificateStore(fs::path folder, UniqueFd lock, bool held, StoreLockWait wait)
    : m_folder(std::move(folder)), m_lock(std::move(lock)), m_held(held), m_locked(held), m_wait(std::move(wait))
{}

FolderCertificateStore::~FolderCertificateStore() = default;  // closing the lock file gives up a held lock

std::unique_ptr<FolderCertificateStore> FolderCertificateStore::Open(const fs::path& folder, std::error_code& error,
                                                                     const StoreLockWait& wait)
{
    return Open(folder, false, error, wait);
}

std::unique_ptr<FolderCertificateStore> FolderCertificateStore::OpenHeld(const fs::path& folder, std::error_code& error,
                                                                         const StoreLockWait& wait)
{
    return Open(folder, true, error, wait);
}

std::unique_ptr<FolderCertificateStore> FolderCertificateStore::Open(const fs::path& folder, bool held,
                                                                     std::error_code& error, const StoreLockWait& wait)
{
    error.clear();
    if (!fs::is_directory(folder, error)) {
        error = MakeFolder(folder, kUserFolderMode).error;
        if (error)
            return nullptr;
    }
    // A store we cannot change is denied, before anything is made in it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = LastError();
        return nullptr;
    }
    // What writers killed in the middle of an operation left behind is settled before anyone
    // reads the store.
    UniqueFd lock;
    error = TakeStoreLock(lock, LOCK_EX, folder, wait);
    if (error)
        return nullptr;
    SettleCutShortWriters(folder);
    if (!held)
        ::flock(lock.Get(), LOCK_UN);
    return std::unique_ptr<FolderCertificateStore>(new FolderCertificateStore(folder, std::move(lock), held, wait));
}

void FolderCertificateStore::LetGo()
{
    if (!m_held || !m_locked)
        return;
    ::flock(m_lock.Get(), LOCK_UN);
    m_locked = false;
    m_index.reset();
}

void FolderCertificateStore::TakeAgain()
{
    if (!m_held)
        return;
    std::optional<LockGuard> none;
    Lock(LOCK_EX, none);
}

std::error_code FolderCertificateStore::Lock(int operation, std::optional<LockGuard>& guard)
{
    if (m_held && m_locked)
        return {};
    if (const std::error_code error = TakeStoreLock(m_lock, m_held ? LOCK_EX : operation, m_folder, m_wait))
        return error;
    if (!m_held) {
        guard.emplace(m_lock.Get());
        return {};
    }
    m_locked = true;
    SettleCutShortWriters(m_folder);  // a writer may have died meanwhile
    return {};
}

FolderCertificateStore::Index& FolderCertificateStore::Entries()
{
    if (m_held && m_index)
        return *m_index;
    auto index = std::make_unique<Index>();
    const auto listed = ListCertificateFiles(m_folder);
    for (const auto& [thumbprint, inode] : listed)
        if (auto file = TheParsedFiles().Read(m_folder, thumbprint, inode))
            index->emplace(thumbprint, Entry{std::move(file), std::nullopt});
    TheParsedFiles().KeepOnly(m_folder, listed);
    m_index = std::move(index);
    return *m_index;
}

const StoreCertificate& FolderCertificateStore::Full(const std::string& thumbprint, Entry& entry)
{
    if (!entry.full)
        entry.full = WithProperties(m_folder, thumbprint, *entry.file);
    return *entry.full;
}

std::error_code FolderCertificateStore::Add(const StoreCertificate& certificate, AddDisposition disposition)
{
    if (!ValidProperties(certificate))
        return std::make_error_code(std::errc::invalid_argument);
    StoreCertificate merged = certificate;
    merged.thumbprint = Sha1Thumbprint(certificate.der);
    // The same bytes already read from the store need no parsing again.
    std::shared_ptr<const ParsedFile> file;
    if (m_held && m_index)
        if (const auto it = m_index->find(merged.thumbprint);
            it != m_index->end() && it->second.file->der == merged.der)
            file = it->second.file;
    if (!file) {
        X509Ptr parsed = ParseCertificateDer(certificate.der);
        if (!parsed)
            return std::make_error_code(std::errc::invalid_argument);
        file = std::make_shared<const ParsedFile>(ParsedFile{merged.der, std::move(parsed)});
    }
    const X509* parsed = file->parsed.get();

    std::optional<LockGuard> lock;
    if (const std::error_code error = Lock(LOCK_EX, lock))
        return error;
    if (!m_held)
        FinishCutShortReplacement(m_folder);  // a writer may have died since this store was opened
    Index& index = Entries();
    std::vector<std::string> matches;
    for (const auto& [thumbprint, entry] : index)
        if (SameIssuerAndSerial(entry.file->parsed.get(), parsed))
            matches.push_back(thumbprint);

    if (disposition == AddDisposition::AddNewerInheritProperties) {
        for (const auto& match : matches)
            if (ASN1_TIME_compare(X509_get0_notBefore(index.at(match).file->parsed.get()), X509_get0_notBefore(parsed))
                >= 0)
                return std::make_error_code(std::errc::file_exists);
    }
    std::vector<std::string> replaced;
    for (const auto& match : matches) {
        const StoreCertificate& old = Full(match, index.at(match));
        if (!merged.keyProvInfo)
            merged.keyProvInfo = old.keyProvInfo;
        merged.properties.insert(old.properties.begin(), old.properties.end());
        if (match != merged.thumbprint)
            replaced.push_back(match);
    }
    // The same certificate with the same properties is there already: nothing to write.
    if (const auto same = index.find(merged.thumbprint); replaced.empty() && same != index.end()) {
        const StoreCertificate& there = Full(same->first, same->second);
        if (there.keyProvInfo == merged.keyProvInfo && there.properties == merged.properties)
            return {};
    }

    if (!replaced.empty())
        if (auto error = WriteReplacementNote(m_folder, merged.thumbprint, replaced))
            return error;
    if (auto error = WriteEntry(m_folder, merged)) {
        RemoveIfPresent(m_folder / kReplacementNote);
        m_index.reset();
        return error;
    }
    TheParsedFiles().Written(m_folder, merged.thumbprint, file);
    index[merged.thumbprint] = Entry{std::move(file), merged};
    for (const auto& thumbprint : replaced) {
        if (auto error = DeleteEntry(m_folder, thumbprint)) {
            m_index.reset();
            return error;
        }
        index.erase(thumbprint);
    }
    return RemoveIfPresent(m_folder / kReplacementNote);
}

std::vector<StoreCertificate> FolderCertificateStore::Enumerate()
{
    std::optional<LockGuard> lock;
    if (Lock(LOCK_SH, lock))
        return {};
    std::vector<StoreCertificate> certificates;
    for (auto& [thumbprint, entry] : Entries())
        certificates.push_back(Full(thumbprint, entry));
    return certificates;
}

std::optional<StoreCertificate> FolderCertificateStore::Find(std::string_view thumbprint)
{
    const std::string name = UpperCase(thumbprint);
    if (!IsThumbprint(name))
        return std::nullopt;
    std::optional<LockGuard> lock;
    if (Lock(LOCK_SH, lock))
        return std::nullopt;
    if (m_held) {
        Index& index = Entries();
        const auto it = index.find(name);
        if (it == index.end())
            return std::nullopt;
        return Full(it->first, it->second);
    }
    const auto file = TheParsedFiles().Read(m_folder, name);
    if (!file)
        return std::nullopt;
    return WithProperties(m_folder, name, *file);
}

std::vector<StoreCertificate> FolderCertificateStore::Matching(const StoreCertificate& certificate)
{
    const X509Ptr parsed = ParseCertificateDer(certificate.der);
    if (!parsed)
        return {};
    std::optional<LockGuard> lock;
    if (Lock(LOCK_SH, lock))
        return {};
    std::vector<StoreCertificate> matches;
    for (auto& [thumbprint, entry] : Entries())
        if (SameIssuerAndSerial(entry.file->parsed.get(), parsed.get()))
            matches.push_back(Full(thumbprint, entry));
    return matches;
}

std::error_code FolderCertificateStore::Delete(const StoreCertificate& certificate)
{
    const std::string name = UpperCase(certificate.thumbprint);
    if (!IsThumbprint(name))
        return std::make_error_code(std::errc::invalid_argument);
    std::optional<LockGuard> lock;
    if (const std::error_code lockError = Lock(LOCK_EX, lock))
        return lockError;
    const std::error_code error = DeleteEntry(m_folder, name);
    if (m_held && m_index) {
        if (error)
            m_index.reset();  // read again when next needed
        else
            m_index->erase(name);
    }
    return error;
}

namespace {

// A store kept open by the FolderCertificateStores that opened it, lent out for one use.
class LentStore final : public CertificateStore {
public:
    explicit LentStore(CertificateStore& store) : m_store(store) {}

    std::error_code Add(const StoreCertificate& certificate, AddDisposition disposition) override
    {
        return m_store.Add(certificate, disposition);
    }
    std::vector<StoreCertificate> Enumerate() override { return m_store.Enumerate(); }
    std::optional<StoreCertificate> Find(std::string_view thumbprint) override { return m_store.Find(thumbprint); }
    std::vector<StoreCertificate> Matching(const StoreCertificate& certificate) override
    {
        return m_store.Matching(certificate);
    }
    std::error_code Delete(const StoreCertificate& certificate) override { return m_store.Delete(certificate); }

private:
    CertificateStore& m_store;
};

}  // namespace

FolderCertificateStores::FolderCertificateStores(fs::path currentUserRoot, fs::path localMachineRoot,
                                                 StoreHolding holding, std::chrono::milliseconds lockWait)
    : m_currentUserRoot(std::move(currentUserRoot)), m_localMachineRoot(std::move(localMachineRoot)),
      m_holding(holding), m_lockWait{lockWait, {}}
{}

FolderCertificateStores::FolderCertificateStores(FolderCertificateStores&&) noexcept = default;
FolderCertificateStores::~FolderCertificateStores() = default;

std::unique_ptr<CertificateStore> FolderCertificateStores::Open(StoreLocation location, std::string_view name,
                                                                std::error_code& error)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos) {
        error = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    const fs::path& root = location == StoreLocation::CurrentUser ? m_currentUserRoot : m_localMachineRoot;
    if (root.empty()) {
        error = std::make_error_code(std::errc::permission_denied);
        return nullptr;
    }
    const fs::path folder = root / std::string(name);
    const mode_t mode = location == StoreLocation::CurrentUser ? kUserFolderMode : kMachineFolderMode;
    const MadeFolder made = MakeFolder(folder, mode);
    if (made.error) {
        error = made.error;
        return nullptr;
    }
    if (made.looserMode && m_looseFolder)
        m_looseFolder(folder, *made.looserMode, mode);
    if (m_holding == StoreHolding::PerOperation)
        return FolderCertificateStore::Open(folder, error, m_lockWait);
    const std::string key = folder.string();
    auto found = m_held.find(key);
    if (found == m_held.end()) {
        // The stores that come after this one in the order give their locks up until it is held.
        std::vector<FolderCertificateStore*> after;
        for (auto it = m_held.upper_bound(key); it != m_held.end(); ++it) {
            it->second->LetGo();
            after.push_back(it->second.get());
        }
        auto opened = FolderCertificateStore::OpenHeld(folder, error, m_lockWait);
        for (FolderCertificateStore* store : after)
            store->TakeAgain();
        if (!opened)
            return nullptr;
        found = m_held.emplace(key, std::move(opened)).first;
    }
    error.clear();
    return std::make_unique<LentStore>(*found->second);
}
