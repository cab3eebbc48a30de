/*
 * Reads and writes the service's data folder through POSIX calls: a whole-file reader with a size
 * limit, a replace that writes a temporary file and renames it over the target, and StateFolder,
 * which checks the folder and loads or saves the PKI and state.json. The StateFolder constructor
 * makes or checks the folder. LoadOrCreatePki and LoadState read through ReadFileBounded, while
 * SaveState and the first PKI save write through ReplaceFile. Read and parse failures throw
 * std::runtime_error naming the file, but a failed state save is only reported.
 */
#include "localservice/StateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace localservice {

namespace fs = std::filesystem;

namespace {

// Far above what the files hold: a PKI is a few kilobytes, the state of the demo data some tens.
constexpr std::size_t kPkiLimit = std::size_t{64} * 1024;
constexpr std::size_t kStateLimit = std::size_t{16} * 1024 * 1024;
constexpr char kPkiFile[] = "test-pki.pem";

// Takes errno before any string is built, so it must be called right after the failing system
// call.
std::runtime_error Failure(const std::string& what, const fs::path& path)
{
    const int error = errno;
    return std::runtime_error(what + " " + path.string() + ": " + std::generic_category().message(error));
}

// Owns one descriptor and closes it on scope exit; a negative value means none is held.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

}  // namespace

std::optional<std::string> ReadFileBounded(const fs::path& path, std::size_t limit)
{
    // O_NOFOLLOW makes opening a symbolic link fail, so that case throws rather than reading the
    // link's target.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.Get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw Failure("cannot open", path);
    }
    struct stat info {};
    // fstat checks the descriptor already opened, so the regular-file test applies to the very
    // file that is read.
    if (::fstat(fd.Get(), &info) != 0)
        throw Failure("cannot read", path);
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error(path.string() + " is not a regular file");
    std::string text;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Failure("cannot read", path);
        if (n == 0)
            break;
        // Read on past the size seen at open: a file that grew is still bounded.
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            // With kPkiLimit of 65536, a file of 65537 bytes throws on the chunk that would cross
            // the limit, and nothing is returned.
            throw std::runtime_error(path.string() + " is larger than " + std::to_string(limit) + " bytes");
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

bool ReplaceFile(const fs::path& path, std::string_view text, mode_t mode)
{
    // For /s/state.json the pattern is /s/.state.json.XXXXXX. Staying in the same folder keeps the
    // rename on one filesystem.
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    bool ok = ::fchmod(fd.Get(), mode) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin forever.
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd.Get()) == 0;
    // Release stops Fd from closing again. Close runs even after a failure, and its own error also
    // fails the call.
    ok = ::close(fd.Release()) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // Saves errno so that unlink cannot overwrite the error the caller reads.
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
    }
    return ok;
}

StateFolder::StateFolder(fs::path folder) : m_folder(std::move(folder))
{
    // An existing path is accepted without changing its mode; the stat below then rejects it when
    // it is not a folder.
    if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Failure("cannot make", m_folder);
    struct stat info {};
    if (::stat(m_folder.c_str(), &info) != 0)
        throw Failure("cannot open", m_folder);
    if (!S_ISDIR(info.st_mode))
        throw std::runtime_error(m_folder.string() + " is not a folder");
}

std::shared_ptr<const TestPki> StateFolder::SavedPki(const fs::path& folder, std::size_t extraKeys)
{
    const fs::path file = folder / kPkiFile;
    const auto pem = ReadFileBounded(file, kPkiLimit);
    if (!pem)
        return nullptr;
    try {
        return TestPki::FromPem(*pem, extraKeys);
    } catch (const std::runtime_error& e) {
        // Prefixes the file's path to the parse error.
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

std::shared_ptr<const TestPki> StateFolder::LoadOrCreatePki(std::size_t extraKeys) const
{
    if (auto saved = SavedPki(m_folder, extraKeys))
        return saved;
    const fs::path file = m_folder / kPkiFile;
    auto pki = std::make_shared<const TestPki>(extraKeys);
    // Only a missing file leads to a new PKI; a file that is present but unusable throws in
    // SavedPki instead.
    if (!ReplaceFile(file, pki->ToPem(), 0600))
        throw Failure("cannot write", file);
    return pki;
}

std::optional<web::json::value> StateFolder::LoadState() const
{
    const fs::path file = m_folder / "state.json";
    const auto text = ReadFileBounded(file, kStateLimit);
    if (!text)
        return std::nullopt;
    web::json::value state;
    try {
        state = web::json::value::parse(*text);
    } catch (const web::json::json_exception& e) {
        throw std::runtime_error(file.string() + ": not JSON: " + e.what());
    }
    if (!state.is_object())
        throw std::runtime_error(file.string() + ": not a JSON object");
    return state;
}

void StateFolder::SaveState(const std::string& text) const
{
    const fs::path file = m_folder / "state.json";
    if (!ReplaceFile(file, text, 0600)) {
        // Captures ReplaceFile's errno before the stream output can change it.
        const int error = errno;
        std::cerr << "kestrum-localservice: cannot save its state to " << file.string() << ": "
                  << std::generic_category().message(error) << "\n";
    }
}

}  // namespace localservice
