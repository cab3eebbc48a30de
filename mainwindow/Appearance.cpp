/*
 * Runs the language page. OnInitDialog loads the settings into m_config, fills the two-entry list
 * in the order LanguagePosition expects and selects the stored language. OK asks to restart; on
 * yes it saves the choice, closes the page, posts the quit and calls the relaunch function, while
 * Cancel or a no only puts the stored choice back. m_config is not reloaded after saving, so every
 * text here stays in the language the page was loaded with.
 */
#include "mainwindow/Appearance.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextKeys.h"
#include "core/WaitNotice.h"
#include "mainwindow/AccountFlows.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/UiThread.h"
#include "widgets/IgnoreEscapeKey.h"
#include "widgets/PlainMessageBox.h"

#include <QComboBox>
#include <QDialog>

CAppearance::CAppearance(std::function<bool()> restartApplication, kestrum::ui::CWnd* parent)
    : CTabPageSSL(kTemplateId, parent), m_restartApplication(std::move(restartApplication))
{}

bool CAppearance::OnInitDialog()
{
    CTabPageSSL::OnInitDialog();
    m_config.LoadFromFile();
    auto* list = Item<QComboBox>(kListId);
    list->clear();
    // English first, Vietnamese second: the indices must match LanguagePosition and
    // LanguageIdForPosition.
    list->addItem(QString::fromStdU16String(GetLangText(m_config.langId, kChoiceEnglish)));
    list->addItem(QString::fromStdU16String(GetLangText(m_config.langId, kChoiceVietnamese)));
    SelectStoredLanguage();
    SetDlgItemText(kGroupId, GetLangText(m_config.langId, kLabelLanguage));
    SetDlgItemText(kestrum::ui::IDOK, GetLangText(m_config.langId, kButtonOk));
    SetDlgItemText(kestrum::ui::IDCANCEL, GetLangText(m_config.langId, kButtonCancel));
    const QFont bold = kestrum::ui::MakePointFont(10, 700, Window());
    const QFont regular = kestrum::ui::MakePointFont(10, 400, Window());
    Window()->setFont(regular);
    SetItemFont(kGroupId, bold);
    for (int id : {kListId, int(kestrum::ui::IDOK), int(kestrum::ui::IDCANCEL)})
        SetItemFont(id, regular);
    return true;
}

bool CAppearance::PreTranslateMessage(const kestrum::ui::Msg& msg)
{
    return IgnoreEscapeKeyOnPage(msg) || CTabPageSSL::PreTranslateMessage(msg);
}

void CAppearance::SelectStoredLanguage()
{
    Item<QComboBox>(kListId)->setCurrentIndex(LanguagePosition(m_config.langId));
}

void CAppearance::OnOK()
{
    const int chosen = LanguageIdForPosition(Item<QComboBox>(kListId)->currentIndex());
    const int answer = AppMessageBox(GetLangText(m_config.langId, kAskRestartForLanguage),
                                     GetLangText(m_config.langId, kCaptionConfirm), MB_YESNO | MB_ICONQUESTION);
    // Any answer but yes discards the choice by reselecting the stored language; nothing is saved.
    if (answer != IDYES) {
        SelectStoredLanguage();
        return;
    }
    SaveLanguageChoice(chosen);
    // The id and texts are taken before DestroyWindow, so the notice and any failure box use
    // values gathered while the page still existed.
    const int langId = m_config.langId;
    const std::u16string restarting = GetLangText(langId, kTextRestarting);
    std::unique_ptr<WaitNotice> notice = ShowWaitNotice(restarting, restarting);
    PumpPendingMessages();
    // The page goes and the quit is posted, which ends the main window's modal loop once this
    // handler returns; a second later the new instance is started, and it waits until this one
    // has exited. The new language is saved either way.
    DestroyWindow();
    kestrum::ui::PostQuitMessage(0);
    kestrum::ui::WaitMilliseconds(1000);
    // The notice closes after the one-second wait and before the relaunch is tried.
    notice->Close();
    // An empty relaunch function is treated like a failed one and gets the same box.
    if (!m_restartApplication || !m_restartApplication())
        ShowPlainMessage(GetLangText(langId, kErrorRestartFailed), GetLangText(langId, kCaptionError),
                         MB_ICONEXCLAMATION);
}

void CAppearance::ShowPlainMessage(const std::u16string& text, const std::u16string& caption, unsigned style)
{
    ShowPlainMessageBox(text, caption, style);
}

void CAppearance::OnCancel()
{
    // Cancel only reselects the stored language; neither the file nor m_config changes.
    SelectStoredLanguage();
}
