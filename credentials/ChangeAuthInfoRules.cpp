/*
 * Picks the text keys and checks the input for the change-contact dialog. Kind 0 is e-mail and any
 * other kind is phone. Step 0 asks for the new contact; any other step asks for the two one-time
 * codes.
 */
#include "credentials/ChangeAuthInfoRules.h"

#include "core/InputChecks.h"
#include "core/TextKeys.h"

ChangeAuthInfoTexts ChangeAuthInfoTextKeys(int kind, int step)
{
    // Step 0 has no resend button, given as an empty key; later steps offer resend.
    if (kind == 0)
        return step == 0 ? ChangeAuthInfoTexts{kMenuChangeAuthorizationEmail,
                                               kLabelCurrentEmail,
                                               kLabelNewEmail,
                                               kButtonSubmit,
                                               kButtonClose,
                                               u""}
                         : ChangeAuthInfoTexts{kLabelVerification,     kLabelCodeFromCurrentEmail,
                                               kLabelCodeFromNewEmail, kButtonConfirm,
                                               kButtonClose,           kButtonResendCode};
    return step == 0 ? ChangeAuthInfoTexts{kMenuChangeAuthorizationPhone,
                                           kLabelCurrentPhone,
                                           kLabelNewPhone,
                                           kButtonSubmit,
                                           kButtonClose,
                                           u""}
                     : ChangeAuthInfoTexts{kLabelPhoneVerification,
                                           kLabelCodeFromCurrentPhone,
                                           kLabelCodeFromNewPhone,
                                           kButtonConfirm,
                                           kButtonClose,
                                           kButtonResendCode};
}

std::optional<ChangeAuthInfoProblem> CheckChangeAuthInfo(int kind, int step, const std::u16string& first,
                                                         const std::u16string& second)
{
    // At step 0 only the new contact is checked; `first` is ignored.
    if (step == 0) {
        if (second.empty())
            return ChangeAuthInfoProblem{kind == 0 ? kErrorEnterNewEmail : kErrorEnterNewPhone, false, false};
        const bool valid = kind == 0 ? IsValidEmail(second) : IsValidPhoneNumber(second);
        if (!valid)
            return ChangeAuthInfoProblem{kind == 0 ? kErrorInvalidEmail : kErrorInvalidPhone, false, true};
        return std::nullopt;
    }
    // Each code must be 4 to 16 UTF-16 units long. For example, "123" fails and "1234" passes, and
    // both codes must pass.
    const auto badLength = [](const std::u16string& code) { return code.size() < 4 || code.size() > 16; };
    if (badLength(first) || badLength(second))
        return ChangeAuthInfoProblem{kErrorCodeLength, true, false};
    return std::nullopt;
}

// Trims only the six ASCII whitespace characters, from both ends; a text of only spaces becomes
// empty.
std::u16string TrimSpace(const std::u16string& text)
{
    const auto space = [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
    };
    std::size_t begin = 0, end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
