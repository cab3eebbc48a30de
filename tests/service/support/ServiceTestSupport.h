#pragma once
// Recorders for the two core seams the call pattern uses, and settings aimed at a service.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/AppMessageBox.h"
#include "core/ConfigData.h"
#include "core/WaitNotice.h"

// Records every message box and wait notice, in order, as events:
// "notice+" when a notice appears, "notice-" when it goes, "box" for a message box.
class SeamRecorder {
public:
    SeamRecorder();
    ~SeamRecorder();
    SeamRecorder(const SeamRecorder&) = delete;
    SeamRecorder& operator=(const SeamRecorder&) = delete;

    std::vector<MessageBoxRequest> Boxes() const;
    std::vector<std::string> Events() const;
    std::vector<std::u16string> NoticeTexts() const;
    void Clear();

private:
    friend class RecordedNotice;
    void Event(std::string event);

    mutable std::mutex mutex_;
    std::vector<MessageBoxRequest> boxes_;
    std::vector<std::string> events_;
    std::vector<std::u16string> noticeTexts_;
    MessageBoxPresenter previousPresenter_;
    WaitNoticeFactory previousFactory_;
};

class TestInstallation;
// The throw-away installation every service test program runs in (logs, language files and
// the relying-party channel defaults of the machine configuration).
const TestInstallation& TheTestInstallation();

// Settings that reach serviceUrl directly, in English, with channel credentials.
ConfigData SettingsFor(const std::string& serviceUrl);
