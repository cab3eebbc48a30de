#include "mainwindow/NoticePoller.h"

#include "core/Base64.h"
#include "core/TextConversion.h"
#include "core/WriteLog.h"
#include "mainwindow/ListFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Reads a claimed notice: a regular file (no link, no device) of bounded size.
std::optional<std::string> ReadNoticeFile(const fs::path& path, std::size_t maxSize)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= maxSize) {
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (!failed) {
            bytes.resize(done);
            content = std::move(bytes);
        }
    }
    if (::close(fd) != 0)
        WriteLog("Error during close file: %s\n", path.c_str());
    return content;
}

}  // namespace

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
        for (const fs::path& file : ListFiles(m_folder, "*.tmp")) {
            const fs::path claimed = Claim(file);
            if (claimed.empty())
                continue;
            std::optional<std::string> content = ReadNoticeFile(claimed, kMaxNoticeFileSize);
            std::error_code ignored;
            fs::remove(claimed, ignored);
            if (!content) {
                WriteLog("Error during open  to read file: %s\n", file.c_str());
                continue;
            }
            const std::u16string text = Utf8ToWide(Base64Decode(*content));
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
