#pragma once
// What the credential page's commands need of the page (CListCertView) and of the dialogs they
// open. The page implements it on the GUI thread; tests implement it with scripted answers.
#include "core/ConfigData.h"

#include <optional>
#include <string>

// The set-up of the two-value entry dialog (CResetPW) and what it returns.
struct ResetPwSetup {
    int mode = 0;  // 1: first field masked (a current passphrase); 0: in clear (a code)
    std::u16string title, firstLabel, secondLabel, thirdLabel;
};
struct ResetPwResult {
    int code = 2;  // IDOK or not
    std::u16string firstValue, secondValue;
};

// CChangeAuthInfo: kind 0 e-mail, 1 phone; step 0 new contact, 1 one-time codes.
struct ChangeAuthInfoSetup {
    int kind = 0;
    int step = 0;
    std::u16string firstText;
};
struct ChangeAuthInfoResult {
    int code = 8;  // 1 OK, 2 Resend OTP, 8 Cancel
    std::u16string firstText, secondText;
};

// CCachSetting.
struct CacheSettingSetup {
    int maximum = 0;
    int number = 0;
    bool allowCache = false;
};
struct CacheSettingResult {
    int code = 2;  // IDOK or IDCANCEL
    int number = 0;
    bool allowCache = false;
};

class CertPageAccess {
public:
    virtual ~CertPageAccess() = default;
    // The page's own settings copy.
    virtual ConfigData& Config() = 0;
    // The certificate list's selection mark, -1 when none.
    virtual int SelectionMark() = 0;
    // Marks the row selected and returns its column 0 text (the credential's display name).
    virtual std::u16string SelectRow(int row) = 0;
    // The index in certStorage of the entry whose certificate the row shows; -1 when none.
    virtual int EntryOfRow(int row) = 0;
    // Refills the detail list for the selected row.
    virtual void RefreshDetail() = 0;

    virtual ResetPwResult RunResetPw(const ResetPwSetup& setup) = 0;
    virtual ChangeAuthInfoResult RunChangeAuthInfo(const ChangeAuthInfoSetup& setup) = 0;
    virtual CacheSettingResult RunCacheSetting(const CacheSettingSetup& setup) = 0;
    // CGetInputDlg with the value; the value entered after OK.
    virtual std::optional<int> RunGetInput(int value) = 0;
};
