/*
 * Both filters swallow only a key-down of Escape; every other message passes, since each returns
 * false for it.
 */
#include "widgets/IgnoreEscapeKey.h"

namespace {
bool IsEscapeDown(const kestrum::ui::Msg& msg)
{
    return msg.kind == kestrum::ui::MsgKind::KeyDown && msg.key == Qt::Key_Escape;
}
}  // namespace

bool IgnoreEscapeKey(const kestrum::ui::Msg& msg)
{
    return IsEscapeDown(msg);
}

bool IgnoreEscapeKeyOnPage(const kestrum::ui::Msg& msg)
{
    return IsEscapeDown(msg);
}
