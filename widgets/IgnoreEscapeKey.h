#pragma once
// The message filters that keep Escape from closing a dialog or a page: true (swallowed) for a
// key-down of Escape, else what the base class's PreTranslateMessage says (nothing swallowed).
#include "platform/ui/Wnd.h"

bool IgnoreEscapeKey(const kestrum::ui::Msg& msg);
bool IgnoreEscapeKeyOnPage(const kestrum::ui::Msg& msg);
