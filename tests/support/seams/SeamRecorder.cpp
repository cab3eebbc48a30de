/*
 * Extends MessageBoxRecorder with wait notices. The constructor installs a notice factory that
 * records the caption and message, logs "notice+<caption>" and hands out a RecordedNotice, which
 * logs "notice-" when it is closed or destroyed. Boxes reach the event list through the Shown
 * override as "box:<text>", so one list keeps the order across both seams.
 */
#include "SeamRecorder.h"

#include <atomic>
#include <memory>

#include "core/TextConversion.h"

class RecordedNotice : public WaitNotice {
public:
    explicit RecordedNotice(SeamRecorder& recorder) : m_recorder(recorder) {}
    ~RecordedNotice() override { Close(); }
    void Close() override
    {
        // The atomic exchange means that an explicit Close followed by destruction logs one
        // "notice-", not two.
        if (!m_closed.exchange(true))
            m_recorder.Event("notice-");
    }

private:
    SeamRecorder& m_recorder;
    std::atomic<bool> m_closed{false};
};

SeamRecorder::SeamRecorder()
{
    m_previousFactory = InstallWaitNoticeFactory([this](const std::u16string& caption, const std::u16string& message) {
        {
            std::lock_guard lock(m_seamMutex);
            m_noticeTexts.push_back(caption);
            m_noticeTexts.push_back(message);
        }
        // Called after the locked block has ended, because Event locks m_seamMutex itself and
        // std::mutex is not recursive.
        Event("notice+" + WideToUtf8(caption));
        return std::unique_ptr<WaitNotice>(new RecordedNotice(*this));
    });
}

SeamRecorder::~SeamRecorder()
{
    // Both previous seams go back in before the members go, since the installed lambdas use this;
    // the base destructor's later RestorePresenter then does nothing.
    RestorePresenter();
    InstallWaitNoticeFactory(std::move(m_previousFactory));
}

void SeamRecorder::Shown(const MessageBoxRequest& request)
{
    Event("box:" + WideToUtf8(request.text));
}

std::vector<std::string> SeamRecorder::Events() const
{
    std::lock_guard lock(m_seamMutex);
    return m_events;
}

std::vector<std::u16string> SeamRecorder::NoticeTexts() const
{
    std::lock_guard lock(m_seamMutex);
    return m_noticeTexts;
}

std::size_t SeamRecorder::ClosedNotices() const
{
    std::lock_guard lock(m_seamMutex);
    return m_closedNotices;
}

void SeamRecorder::Clear()
{
    // The base mutex is taken and released first, then m_seamMutex, so the two locks are not held
    // together here.
    MessageBoxRecorder::Clear();
    std::lock_guard lock(m_seamMutex);
    m_events.clear();
    m_noticeTexts.clear();
    m_closedNotices = 0;
}

void SeamRecorder::Event(std::string event)
{
    std::lock_guard lock(m_seamMutex);
    // Closed notices are counted from the event text, so ClosedNotices matches the number of
    // "notice-" events recorded since the last Clear.
    if (event == "notice-")
        ++m_closedNotices;
    m_events.push_back(std::move(event));
}
