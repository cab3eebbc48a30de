/*
 * Records each box under one mutex and answers it from a queue of one-off answers, then a standing
 * answer, then the style's default button. The constructor installs a presenter that forwards to
 * Present and keeps the one it replaced. RestorePresenter puts that one back at most once, so a
 * derived recorder can restore before its own members go, and the base destructor's call then does
 * nothing.
 */
#include "MessageBoxRecorder.h"

#include <utility>

MessageBoxRecorder::MessageBoxRecorder()
{
    // The lambda captures this, so the replaced presenter has to be back in place before the
    // recorder's members are destroyed.
    m_previous = InstallMessageBoxPresenter([this](const MessageBoxRequest& request) { return Present(request); });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    RestorePresenter();
}

void MessageBoxRecorder::RestorePresenter()
{
    // std::exchange returns the old flag, so only the first call reinstalls the previous
    // presenter.
    if (!std::exchange(m_restored, true))
        InstallMessageBoxPresenter(std::move(m_previous));
}

int MessageBoxRecorder::Present(const MessageBoxRequest& request)
{
    // The hook is copied under the lock, so a WhileShown call from another thread cannot change it
    // while it runs.
    std::function<void(const MessageBoxRequest&)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(request);
        hook = m_whileShown;
    }
    Shown(request);
    // Outside the lock: a hook may look at the recorder, or wait for what the box holds up.
    if (hook)
        hook(request);
    // Answers are read only after the hook has run, so a hook can still queue an answer for this
    // very box with Answer.
    std::lock_guard lock(m_mutex);
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // With Answer(2) queued and AnswerAlways(1) set, the first box gets 2 and every later box gets
    // 1.
    return m_standingAnswer.value_or(MessageBoxDefaultButton(request.style));
}

void MessageBoxRecorder::AnswerAlways(int button)
{
    std::lock_guard lock(m_mutex);
    m_standingAnswer = button;
}

void MessageBoxRecorder::Answer(int button)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(button);
}

void MessageBoxRecorder::WhileShown(std::function<void(const MessageBoxRequest&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_whileShown = std::move(hook);
}

std::vector<MessageBoxRequest> MessageBoxRecorder::Boxes() const
{
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

std::vector<std::u16string> MessageBoxRecorder::Texts() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::u16string> texts;
    for (const MessageBoxRequest& box : m_boxes)
        texts.push_back(box.text);
    return texts;
}

std::size_t MessageBoxRecorder::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_boxes.size();
}

void MessageBoxRecorder::Clear()
{
    std::lock_guard lock(m_mutex);
    // Only the recorded boxes are forgotten; queued answers, the standing answer and the hook
    // stay.
    m_boxes.clear();
}

std::u16string PlainText(const MessageBoxRequest& box)
{
    std::u16string text = box.text;
    // Only the first "<br>" is removed: u"ab<br>cd" becomes u"abcd".
    if (const auto at = text.find(u"<br>"); at != std::u16string::npos)
        text.erase(at, 4);
    return text;
}
