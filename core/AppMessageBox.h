#pragma once
// The program's one message box. AppMessageBox applies the program's rules (button captions in
// the active language, the line-break rule, topmost and silent) and hands the request to the
// installed presenter: the HTML message box in the program, a recorder in tests. Callable from
// any thread; the presenter decides how to reach the GUI thread.
#include <functional>
#include <map>
#include <string>
#include <vector>

// Style bits (button set, icon, default button) and results, with their system values.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x0;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;
inline constexpr unsigned MB_TOPMOST = 0x40000;
inline constexpr unsigned PPMB_NOSOUND = 0x40000000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// What a presenter shows: the text (markup of the HTML renderer: "<br>" breaks a line), the
// caption, the full style (caller's style with MB_TOPMOST and PPMB_NOSOUND) and the captions of
// the buttons by result id (IDOK, IDCANCEL, IDYES, IDNO). An empty caption means the presenter's
// own default for that button.
struct MessageBoxRequest {
    std::u16string text;
    std::u16string caption;
    unsigned style = 0;
    std::map<int, std::u16string> buttonTexts;
};

using MessageBoxPresenter = std::function<int(const MessageBoxRequest&)>;

// Installs the presenter for the whole process (an empty function removes it) and returns the
// one it replaces.
MessageBoxPresenter InstallMessageBoxPresenter(MessageBoxPresenter presenter);

// Shows a message and returns the pressed button's id. Without a presenter the message is
// logged and the box's default button is returned.
int AppMessageBox(std::u16string text, std::u16string caption, unsigned style);

// The text rule: a text longer than 70 characters with a space at index 70 or later gets "<br>"
// right after the first such space, once.
std::u16string BreakLongMessageText(std::u16string text);

// The buttons a style shows, left to right, and the one a plain Enter would press.
std::vector<int> MessageBoxButtons(unsigned style);
int MessageBoxDefaultButton(unsigned style);
