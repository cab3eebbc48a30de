#pragma once
// The language page of the account tabs: English or Vietnamese, saved, then the program
// starts again so that every text is looked up anew.
#include "core/ConfigData.h"
#include "widgets/TabPageSSL.h"

#include <functional>
#include <string>

class CAppearance : public CTabPageSSL {
public:
    static constexpr int kTemplateId = 148;
    static constexpr int kGroupId = 1047;
    static constexpr int kListId = 1049;

    // `restartApplication` relaunches the program (false when it cannot).
    explicit CAppearance(std::function<bool()> restartApplication = {}, kestrum::ui::CWnd* parent = nullptr);

    ConfigData m_config;

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;
    void OnOK() override;
    void OnCancel() override;
    // The box that tells of a relaunch that could not start, after the quit was posted.
    virtual void ShowPlainMessage(const std::u16string& text, const std::u16string& caption, unsigned style);

private:
    void SelectStoredLanguage();
    std::function<bool()> m_restartApplication;
};
