#pragma once
// Turns the notice files that other software drops into the data folder's "Notices" folder
// into tray balloons: each "*.tmp" file holds the base64 of UTF-8 text and is shown once.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

// The text of a balloon: the first 255 characters of the notice (UTF-16 units; one of two units
// is not cut in half), as written; the tray keeps it from being read as markup.
std::u16string NoticeBalloonText(std::u16string_view notice);

class NoticePoller {
public:
    // Of a notice file only this many bytes are read: a real notice is a few hundred bytes, and
    // the balloon's 255 characters come from far fewer than this.
    static constexpr std::size_t kMaxNoticeFileSize = std::size_t{16} * 1024;

    // `showBalloon` gets the balloon text (see NoticeBalloonText); it is called on the polling
    // thread. An empty function consumes the notices silently (no tray).
    NoticePoller(std::filesystem::path noticeFolder, std::function<void(const std::u16string&)> showBalloon);
    ~NoticePoller();  // waits for a running poll
    NoticePoller(const NoticePoller&) = delete;
    NoticePoller& operator=(const NoticePoller&) = delete;

    // One pass over the folder on the calling thread; returns the number of balloons raised.
    // A pass already running on another thread makes this one return -1 at once, so that a
    // notice is never read twice.
    int PollOnce();

    // Starts PollOnce on a worker thread unless a pass is still running; false when skipped.
    bool StartPoll();

private:
    // The pass itself; clears m_busy when done.
    int RunPass();

    // Renames the file out of the pattern so that no other reader takes it; the new path, or
    // empty when it was taken already or is not a regular file.
    std::filesystem::path Claim(const std::filesystem::path& file) const;
    // Gives a claimed file its own name back, unless another file has taken that name meanwhile.
    static void Unclaim(const std::filesystem::path& claimed, const std::filesystem::path& file);

    // A notice file by name and by the file it is: one put in its place is another.
    struct FileIdentity {
        std::string name;
        dev_t device = 0;
        ino_t inode = 0;
        auto operator<=>(const FileIdentity&) const = default;
    };
    static FileIdentity Identity(const std::filesystem::path& file);

    std::filesystem::path m_folder;
    std::function<void(const std::u16string&)> m_showBalloon;
    // Files that could not be read for another reason than their writer's hold, logged once:
    // not logged again while they are there (used by the pass alone, which runs one at a time).
    std::set<FileIdentity> m_passedOver;
    std::atomic<bool> m_busy{false};
    std::thread m_worker;
};
