#pragma once
// Stands in for the program's message box while it lives: records every box, from any thread,
// and answers it. The presenter it replaced comes back when it goes.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/AppMessageBox.h"

class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    virtual ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // The answer to every box from now on; until one is set a box gets its default button.
    void AnswerAlways(int button);
    // One answer for the next box without one, ahead of the standing answer.
    void Answer(int button);
    // Runs with each box while it is up, on the thread that shows it, after it is recorded.
    void WhileShown(std::function<void(const MessageBoxRequest&)> hook);

    std::vector<MessageBoxRequest> Boxes() const;
    std::vector<std::u16string> Texts() const;
    std::size_t Count() const;
    void Clear();

protected:
    // Told of each box as it shows, before WhileShown's hook (for recorders of more seams).
    virtual void Shown(const MessageBoxRequest&) {}
    // Puts the replaced presenter back (once); such a recorder calls it before its own parts go.
    void RestorePresenter();

private:
    int Present(const MessageBoxRequest& request);

    mutable std::mutex m_mutex;
    std::vector<MessageBoxRequest> m_boxes;
    std::deque<int> m_answers;
    std::optional<int> m_standingAnswer;
    std::function<void(const MessageBoxRequest&)> m_whileShown;
    MessageBoxPresenter m_previous;
    bool m_restored = false;
};

// A box's text without the line break the message box adds to long texts.
std::u16string PlainText(const MessageBoxRequest& box);
