#pragma once
// The texts and the entry check of the contact-change dialog (CChangeAuthInfo), apart from its
// widgets.
#include <optional>
#include <string>

// Language keys of the dialog's title, labels and buttons for a kind (0 e-mail, 1 phone) and a
// step (0 new contact, 1 one-time codes); resend is empty in step 0, where the button is hidden.
struct ChangeAuthInfoTexts {
    const char16_t* title;
    const char16_t* firstLabel;
    const char16_t* secondLabel;
    const char16_t* ok;
    const char16_t* cancel;
    const char16_t* resend;
};
ChangeAuthInfoTexts ChangeAuthInfoTextKeys(int kind, int step);

// What OnOK finds wrong with the (trimmed) fields, in its order; nothing when the dialog may end.
struct ChangeAuthInfoProblem {
    std::u16string key;            // message under kCaptionError, error icon
    bool withCodeLengths = false;  // the text takes the numbers 4 and 16
    bool clearSecond = false;      // the second field is emptied and gets the focus
    bool operator==(const ChangeAuthInfoProblem&) const = default;
};
std::optional<ChangeAuthInfoProblem> CheckChangeAuthInfo(int kind, int step, const std::u16string& first,
                                                         const std::u16string& second);

// White space trimmed at both ends.
std::u16string TrimSpace(const std::u16string& text);
