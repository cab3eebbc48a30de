#pragma once
// Records the two seams a service call shows itself through: message boxes (answered as
// MessageBoxRecorder answers them) and wait notices, in the order they come.
#include <string>
#include <vector>

#include "MessageBoxRecorder.h"
#include "core/WaitNotice.h"

class SeamRecorder : public MessageBoxRecorder {
public:
    SeamRecorder();
    ~SeamRecorder() override;

    // "notice+<caption>" when a notice appears, "notice-" when it goes, "box:<text>" for a box.
    std::vector<std::string> Events() const;
    // Each notice's caption and message, in turn.
    std::vector<std::u16string> NoticeTexts() const;
    // How many notices have gone.
    std::size_t ClosedNotices() const;
    // Forgets boxes, events and notices.
    void Clear();

private:
    friend class RecordedNotice;
    void Shown(const MessageBoxRequest& request) override;
    void Event(std::string event);

    mutable std::mutex m_seamMutex;
    std::vector<std::string> m_events;
    std::vector<std::u16string> m_noticeTexts;
    std::size_t m_closedNotices = 0;
    WaitNoticeFactory m_previousFactory;
};
