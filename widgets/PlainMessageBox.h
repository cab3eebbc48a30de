#pragma once
// The plain message box without owner that a flow shows once the program's windows are gone
// (a relaunch that could not start): text, caption, the icon of its MB_ICON... style and an OK
// button. It runs even after the quit was posted, which ends every box of the program's own.
#include <QMessageBox>

#include <memory>
#include <string>

// The box, not yet shown; it carries the program's icon in its caption bar.
std::unique_ptr<QMessageBox> MakePlainMessageBox(const std::u16string& text, const std::u16string& caption,
                                                 unsigned style);

// Shows the box modally on the GUI thread and returns when it is closed.
void ShowPlainMessageBox(const std::u16string& text, const std::u16string& caption, unsigned style);
