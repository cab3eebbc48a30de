#include "platform/FolderCertificateStore.h"

#include "platform/AtomicFile.h"
#include "platform/X509Certificate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFileMode = 0644;  // certificates and bindings are public; the provider reads them
constexpr std::uintmax_t kMaxEntryFileSize = 1 << 20;
constexpr std::string_view kBindingPrefix = "KeyProvInfo.";

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// Holds the store's lock for one operation.
class StoreLockGuard {
public:
    StoreLockGuard(int fd, int operation) : fd_(fd)
    {
        while (::flock(fd_, operation) != 0 && errno == EINTR) {
        }
    }
    ~StoreLockGuard() { ::flock(fd_, LOCK_UN); }
    StoreLockGuard(const StoreLockGuard&) = delete;
    StoreLockGuard& operator=(const StoreLockGuard&) = delete;

private:
    int fd_;
};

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

bool IsSingleLine(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool ValidProperties(const StoreCertificate& certificate)
{
    if (certificate.keyProvInfo
        && !(IsSingleLine(certificate.keyProvInfo->containerName)
             && IsSingleLine(certificate.keyProvInfo->providerName)))
        return false;
    return std::all_of(certificate.properties.begin(), certificate.properties.end(), [](const auto& p) {
        return !p.first.empty() && p.first.find('=') == std::string::npos && IsSingleLine(p.first)
            && !p.first.starts_with(kBindingPrefix) && IsSingleLine(p.second);
    });
}

std::uint32_t ParseNumber(std::string_view text)
{
    std::uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string FormatProperties(const StoreCertificate& certificate)
{
    std::string text;
    if (const auto& binding = certificate.keyProvInfo) {
        text += "KeyProvInfo.ContainerName=" + binding->containerName + "\n";
        text += "KeyProvInfo.ProviderName=" + binding->providerName + "\n";
        text += "KeyProvInfo.ProviderType=" + std::to_string(binding->providerType) + "\n";
        text += "KeyProvInfo.Flags=" + std::to_string(binding->flags) + "\n";
        text += "KeyProvInfo.KeySpec=" + std::to_string(binding->keySpec) + "\n";
    }
    for (const auto& [name, value] : certificate.properties)
        text += name + "=" + value + "\n";
    return text;
}

void ParseProperties(std::string_view text, StoreCertificate& certificate)
{
    KeyProvInfo binding;
    bool hasBinding = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const auto eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos || eq == 0)
            continue;
        const std::string_view name = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (!name.starts_with(kBindingPrefix)) {
            certificate.properties[std::string(name)] = std::string(value);
            continue;
        }
        const std::string_view member = name.substr(kBindingPrefix.size());
        if (member == "ContainerName") {
            binding.containerName = value;
        } else if (member == "ProviderName") {
            binding.providerName = value;
            hasBinding = true;
        } else if (member == "ProviderType") {
            binding.providerType = ParseNumber(value);
        } else if (member == "Flags") {
            binding.flags = ParseNumber(value);
        } else if (member == "KeySpec") {
            binding.keySpec = ParseNumber(value);
        }
    }
    if (hasBinding)
        certificate.keyProvInfo = binding;
}

std::error_code RemoveIfPresent(const fs::path& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return LastError();
    return {};
}

// One certificate read from the folder together with its parsed form.
struct LoadedEntry {
    StoreCertificate certificate;
    X509Ptr parsed;
};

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

std::optional<LoadedEntry> LoadEntry(const fs::path& folder, const std::string& thumbprint)
{
    auto der = ReadSmallFile(folder / (thumbprint + ".der"));
    if (!der)
        return std::nullopt;
    X509Ptr parsed = ParseCertificateDer(*der);
    // A file whose content no longer fits its name is not this entry.
    if (!parsed || Sha1Thumbprint(*der) != thumbprint)
        return std::nullopt;
    LoadedEntry entry{StoreCertificate{std::move(*der), thumbprint, std::nullopt, {}}, std::move(parsed)};
    if (auto properties = ReadSmallFile(folder / (thumbprint + ".properties")))
        ParseProperties(std::string_view(reinterpret_cast<const char*>(properties->data()), properties->size()),
                        entry.certificate);
    return entry;
}

std::vector<LoadedEntry> LoadAll(const fs::path& folder)
{
    std::vector<std::string> thumbprints;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        const fs::path& path = item.path();
        if (path.extension() == ".der" && IsThumbprint(path.stem().string()))
            thumbprints.push_back(path.stem().string());
    }
    std::sort(thumbprints.begin(), thumbprints.end());
    std::vector<LoadedEntry> entries;
    for (const auto& thumbprint : thumbprints)
        if (auto entry = LoadEntry(folder, thumbprint))
            entries.push_back(std::move(*entry));
    return entries;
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
        if (LoadEntry(folder, added)) {
            for (auto it = thumbprints.begin() + 1; it != thumbprints.end(); ++it)
                if (*it != added)
                    DeleteEntry(folder, *it);
        } else {
            RemoveIfPresent(folder / (added + ".properties"));
        }
    }
    RemoveIfPresent(folder / kReplacementNote);
}

}  // namespace

FolderCertificateStore::FolderCertificateStore(fs::path folder, int lockFd)
    : folder_(std::move(folder)), lockFd_(lockFd)
{
}

FolderCertificateStore::~FolderCertificateStore()
{
    ::close(lockFd_);
}

std::unique_ptr<FolderCertificateStore> FolderCertificateStore::Open(const fs::path& folder, std::error_code& error)
{
    error.clear();
    fs::create_directories(folder, error);
    if (error)
        return nullptr;
    const int fd = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        error = LastError();
        return nullptr;
    }
    // The lock file may be writable while the folder is not; a store we cannot change is denied.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = LastError();
        ::close(fd);
        return nullptr;
    }
    // What writers killed in the middle of an operation left behind is settled before anyone
    // reads the store.
    {
        StoreLockGuard lock(fd, LOCK_EX);
        FinishCutShortReplacement(folder);
        RemoveStaleTemporaryFiles(folder);
    }
    return std::unique_ptr<FolderCertificateStore>(new FolderCertificateStore(folder, fd));
}

std::error_code FolderCertificateStore::Add(const StoreCertificate& certificate, AddDisposition disposition)
{
    X509Ptr parsed = ParseCertificateDer(certificate.der);
    if (!parsed || !ValidProperties(certificate))
        return std::make_error_code(std::errc::invalid_argument);
    StoreCertificate merged = certificate;
    merged.thumbprint = Sha1Thumbprint(certificate.der);

    StoreLockGuard lock(lockFd_, LOCK_EX);
    FinishCutShortReplacement(folder_);  // a writer may have died since this store was opened
    std::vector<LoadedEntry> matches = LoadAll(folder_);
    std::erase_if(matches, [&](const LoadedEntry& entry) { return !SameIssuerAndSerial(entry.parsed.get(), parsed.get()); });

    if (disposition == AddDisposition::AddNewerInheritProperties) {
        for (const auto& match : matches)
            if (ASN1_TIME_compare(X509_get0_notBefore(match.parsed.get()), X509_get0_notBefore(parsed.get())) >= 0)
                return std::make_error_code(std::errc::file_exists);
    }
    for (const auto& match : matches) {
        if (!merged.keyProvInfo)
            merged.keyProvInfo = match.certificate.keyProvInfo;
        merged.properties.insert(match.certificate.properties.begin(), match.certificate.properties.end());
    }
    std::vector<std::string> replaced;
    for (const auto& match : matches)
        if (match.certificate.thumbprint != merged.thumbprint)
            replaced.push_back(match.certificate.thumbprint);
    if (!replaced.empty())
        if (auto error = WriteReplacementNote(folder_, merged.thumbprint, replaced))
            return error;
    if (auto error = WriteEntry(folder_, merged)) {
        RemoveIfPresent(folder_ / kReplacementNote);
        return error;
    }
    for (const auto& thumbprint : replaced)
        if (auto error = DeleteEntry(folder_, thumbprint))
            return error;
    return RemoveIfPresent(folder_ / kReplacementNote);
}

std::vector<StoreCertificate> FolderCertificateStore::Enumerate()
{
    StoreLockGuard lock(lockFd_, LOCK_SH);
    std::vector<StoreCertificate> certificates;
    for (auto& entry : LoadAll(folder_))
        certificates.push_back(std::move(entry.certificate));
    return certificates;
}

std::optional<StoreCertificate> FolderCertificateStore::Find(std::string_view thumbprint)
{
    const std::string name = UpperCase(thumbprint);
    if (!IsThumbprint(name))
        return std::nullopt;
    StoreLockGuard lock(lockFd_, LOCK_SH);
    auto entry = LoadEntry(folder_, name);
    if (!entry)
        return std::nullopt;
    return std::move(entry->certificate);
}

std::error_code FolderCertificateStore::Delete(const StoreCertificate& certificate)
{
    const std::string name = UpperCase(certificate.thumbprint);
    if (!IsThumbprint(name))
        return std::make_error_code(std::errc::invalid_argument);
    StoreLockGuard lock(lockFd_, LOCK_EX);
    return DeleteEntry(folder_, name);
}

FolderCertificateStores::FolderCertificateStores(fs::path currentUserRoot, fs::path localMachineRoot)
    : currentUserRoot_(std::move(currentUserRoot)), localMachineRoot_(std::move(localMachineRoot))
{
}

std::unique_ptr<CertificateStore> FolderCertificateStores::Open(StoreLocation location, std::string_view name,
                                                                std::error_code& error)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos) {
        error = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    const fs::path& root = location == StoreLocation::CurrentUser ? currentUserRoot_ : localMachineRoot_;
    if (root.empty()) {
        error = std::make_error_code(std::errc::permission_denied);
        return nullptr;
    }
    return FolderCertificateStore::Open(root / std::string(name), error);
}
