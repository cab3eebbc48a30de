#pragma once
// Widget tests link kestrum_test_qtapp: it creates the layer's UiApplication (offscreen unless
// QT_QPA_PLATFORM says otherwise) before the first test and keeps it for the whole program.
#include <QApplication>

#include <functional>

namespace kestrum::test {

// Lets queued calls and posted events run for about `milliseconds` (and at least a few passes).
void ProcessEventsFor(int milliseconds);

// What the GUI thread does between two looks at a condition it waits for (tests/support/wait):
// it processes its events, and gives workers a moment.
void ProcessEventsBriefly();

// The wait for a condition of tests/support/wait on the GUI thread: its events are processed
// between two looks at `condition`, at most for the limit of every wait. False when it never held.
// A modal loop that an event starts runs inside the wait, which looks again only once that loop
// has ended: what closes it after the limit must run in there (a timer).
bool EventuallyProcessingEvents(const std::function<bool()>& condition);

}  // namespace kestrum::test
