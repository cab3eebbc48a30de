#include "mainwindow/NoticePoller.h"

#include "core/Base64.h"
#include "core/TextConversion.h"
#include "core/WriteLog.h"
#include "mainwindow/ListFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct NoticeBytes {
    std::string bytes;
    bool cut = false;  // the file is larger than the bound: only its first bytes were read
};

// Reads a claimed notice: a regular file (no link, no device), at most `maxSize` of its bytes.
// Nothing when it cannot be opened or read, with the error number in `error` (EWOULDBLOCK: its
// writer holds a lease on it, it is not written yet).
std::optional<NoticeBytes> ReadNoticeFile(const fs::path& path, std::size_t maxSize, int& error)
{
    error = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    std::optional<NoticeBytes> content;
    error = EIO;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        NoticeBytes notice;
        notice.cut = static_cast<std::size_t>(info.st_size) > maxSize;
        notice.bytes.resize(std::min(static_cast<std::size_t>(info.st_size), maxSize));
        std::size_t done = 0;
        bool failed = false;
        while (done < notice.bytes.size()) {
            const ssize_t n = ::read(fd, notice.bytes.data() + done, notice.bytes.size() - done);
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (!failed) {
            notice.bytes.resize(done);
            content = std::move(notice);
            error = 0;
        }
    }
    if (::close(fd) != 0)
        WriteLog("Error during close file: %s\n", path.c_str());
    return content;
}

// The text of a notice cut at the bound may end inside a character: that character goes, the
// rest is whole. (The balloon shows far fewer characters than the bound holds.)
void DropCutCharacter(std::string& utf8)
{
    std::size_t lead = utf8.size();
    while (lead > 0 && utf8.size() - lead < 4 && (static_cast<unsigned char>(utf8[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return;
    const auto first = static_cast<unsigned char>(utf8[lead - 1]);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (utf8.size() - (lead - 1) < length)
        utf8.resize(lead - 1);
}

}  // namespace

NoticePoller::FileIdentity NoticePoller::Identity(const fs::path& file)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0)
        return {file.filename().string(), 0, 0};
    return {file.filename().string(), st.st_dev, st.st_ino};
}

std::u16string NoticeBalloonText(std::u16string_view notice)
{
    std::u16string_view kept = notice.substr(0, 255);
    // A character of two units that the cut would halve is left out whole.
    if (kept.size() < notice.size() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF)
        kept.remove_suffix(1);
    return std::u16string(kept);
}

NoticePoller::NoticePoller(fs::path noticeFolder, std::function<void(const std::u16string&)> showBalloon)
    : m_folder(std::move(noticeFolder)), m_showBalloon(std::move(showBalloon))
{}

NoticePoller::~NoticePoller()
{
    if (m_worker.joinable())
        m_worker.join();
}

void NoticePoller::Unclaim(const fs::path& claimed, const fs::path& file)
{
    // A file written under the same name meanwhile is not replaced; the claimed one then stays
    // out of the listing.
    ::renameat2(AT_FDCWD, claimed.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
}

fs::path NoticePoller::Claim(const fs::path& file) const
{
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec)))
        return {};
    // A name beginning with "." is left out of every listing.
    fs::path claimed = file.parent_path() / ("." + file.filename().string() + ".reading");
    fs::rename(file, claimed, ec);
    if (ec)
        return {};
    return claimed;
}

int NoticePoller::PollOnce()
{
    bool expected = false;
    if (!m_busy.compare_exchange_strong(expected, true))
        return -1;
    return RunPass();
}

int NoticePoller::RunPass()
{
    int shown = 0;
    try {
        const std::vector<fs::path> files = ListFiles(m_folder, "*.tmp");
        // What was passed over and is gone is forgotten: a new file may take its place.
        std::set<FileIdentity> present;
        for (const fs::path& file : files)
            present.insert(Identity(file));
        std::erase_if(m_passedOver, [&present](const FileIdentity& id) { return present.count(id) == 0; });
        for (const fs::path& file : files) {
            const FileIdentity identity = Identity(file);
            const fs::path claimed = Claim(file);
            if (claimed.empty())
                continue;
            int error = 0;
            std::optional<NoticeBytes> content = ReadNoticeFile(claimed, kMaxNoticeFileSize, error);
            if (!content) {
                // It goes back under its own name.
                Unclaim(claimed, file);
                if (error == EWOULDBLOCK || error == EAGAIN) {
                    // Its writer still holds it: this pass ends, and it and the ones after it
                    // are tried again next tick.
                    WriteLog("Error during open  to read file: %s\n", file.c_str());
                    break;
                }
                // Any other file that cannot be read (another user's that this one may not
                // read, say) would hold back every notice after it for good: it is passed over,
                // logged the first time only, and tried again in each later pass, so that it is
                // shown once it can be read (its writer may give it the right mode late).
                if (m_passedOver.insert(identity).second)
                    WriteLog("Notice file passed over, it cannot be read: %s (%s)\n", file.c_str(),
                             std::generic_category().message(error).c_str());
                continue;
            }
            m_passedOver.erase(identity);
            std::error_code ignored;
            fs::remove(claimed, ignored);
            std::string decoded = Base64Decode(content->bytes);
            if (content->cut)
                DropCutCharacter(decoded);
            const std::u16string text = Utf8ToWide(decoded);
            if (m_showBalloon) {
                m_showBalloon(NoticeBalloonText(text));
                ++shown;
            }
        }
    } catch (const std::exception& e) {
        WriteLog("Exception : %s\n", e.what());
    }
    m_busy.store(false);
    return shown;
}

bool NoticePoller::StartPoll()
{
    bool expected = false;
    if (!m_busy.compare_exchange_strong(expected, true))
        return false;
    if (m_worker.joinable())
        m_worker.join();  // the last pass has ended: joining is immediate
    m_worker = std::thread([this] { RunPass(); });
    return true;
}
