#pragma once
// Widget tests link kestrum_test_qtapp: it creates the layer's UiApplication (offscreen unless
// QT_QPA_PLATFORM says otherwise) before the first test and keeps it for the whole program.
#include <QApplication>

namespace kestrum::test {

// Lets queued calls and posted events run for about `milliseconds` (and at least a few passes).
void ProcessEventsFor(int milliseconds);

}  // namespace kestrum::test
