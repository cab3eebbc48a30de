/*
 * Runs the wait dialog of the mobile-app approval. The first show starts RunApprovalRequest on an
 * owned thread with a copy of the settings and a 500 ms timer. Each tick steps the progress bar
 * while the thread runs and ends the dialog once it has stopped. Cancel and the close box only
 * call CancelApproval, so the dialog ends on the first tick after the cancelled request returns.
 * Releasing the mouse over a store badge opens the app page.
 */
#include "signin/CWenmoPooling.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QProgressBar>

#include "core/LangText.h"
#include "core/TextKeys.h"
#include "platform/UrlOpener.h"
#include "platform/ui/ResourceImages.h"
#include "signin/WenmoApproval.h"
#include "widgets/BitmapPicture.h"
#include "widgets/IgnoreEscapeKey.h"

namespace {
constexpr int kInstruction = 1071;
constexpr int kNameLabel = 1072;
constexpr int kCodeLabel = 1073;
constexpr int kCode = 1074;
constexpr int kBanner = 1075;
constexpr int kName = 1076;
constexpr int kProgress = 1077;
constexpr int kQuestion = 1078;
constexpr int kAppStoreBadge = 1079;
constexpr int kPlayBadge = 1080;
}  // namespace

CWenmoPooling::CWenmoPooling(std::u16string applicationText, std::u16string codeText)
    : CDialog(156), m_firstText(std::move(applicationText)), m_secondText(std::move(codeText)),
      m_icon(kestrum::ui::LoadIconResource(128))
{
    // The banner and both store badges are built as bitmap pictures; the progress bar comes from
    // its own factory without a percentage text.
    for (int id : {kBanner, kPlayBadge, kAppStoreBadge})
        SetControlFactory(id, &CBitmapPicture::Create);
    SetControlFactory(kProgress, [](const kestrum::ui::ControlTemplate&, QWidget* parent) -> QWidget* {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        return bar;
    });
}

CWenmoPooling::~CWenmoPooling()
{
    // Cancels only a request that is still running, then waits either way, so the thread never
    // outlives the dialog.
    if (m_request.Running())
        CancelApproval();
    m_request.Wait();
}

bool CWenmoPooling::OnInitDialog()
{
    CDialog::OnInitDialog();
    Window()->setWindowIcon(m_icon);
    QFont regular = Window()->font();
    regular.setPointSize(10);
    regular.setBold(false);
    QFont bold = regular;
    bold.setBold(true);
    Window()->setFont(regular);
    for (int id : {kInstruction, kNameLabel, kCodeLabel, kQuestion, int(kestrum::ui::IDCANCEL)})
        SetItemFont(id, regular);
    SetItemFont(kName, bold);
    SetItemFont(kCode, bold);

    m_config.LoadFromFile();
    const int lang = m_config.langId;
    SetWindowText(GetLangText(lang, kTextProductName));
    SetDlgItemText(kInstruction, GetLangText(lang, kTextApproveInWenmo));
    SetDlgItemText(kNameLabel, GetLangText(lang, kLabelApplication));
    SetDlgItemText(kCodeLabel, GetLangText(lang, kLabelVerificationCode));
    SetDlgItemText(kQuestion, GetLangText(lang, kLabelGetWenmoApp));
    SetDlgItemText(kestrum::ui::IDCANCEL, GetLangText(lang, kButtonCancel));
    // Arms OnShowWindow to start the request once: re-showing only refreshes the two texts.
    m_firstShow = true;
    if (auto* bar = Item<QProgressBar>(kProgress)) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    // The hand cursor marks the badges as clickable; PreTranslateMessage handles the click.
    for (int id : {kPlayBadge, kAppStoreBadge})
        if (QWidget* badge = GetDlgItem(id))
            badge->setCursor(Qt::PointingHandCursor);
    return true;
}

void CWenmoPooling::OnShowWindow(bool show)
{
    if (!show)
        return;
    SetDlgItemText(kName, m_firstText);
    SetDlgItemText(kCode, m_secondText);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // The worker gets a copy of the settings, never the dialog's own record.
    m_request.Start([settings = m_config] { RunApprovalRequest(settings); });
    m_timerId = SetTimer(kTimerId, 500);
}

void CWenmoPooling::OnTimer(uintptr_t)
{
    auto* bar = Item<QProgressBar>(kProgress);
    if (m_request.Running()) {
        // Steps by 10 and wraps to 10 past the top: 90 goes to 100, and 100 goes to 10, since 110
        // > 100.
        if (bar)
            bar->setValue(bar->value() + 10 > 100 ? 10 : bar->value() + 10);
        return;
    }
    // Shows a full bar for the finished request before the dialog closes.
    if (bar)
        bar->setValue(100);
    KillTimer(kTimerId);
    // Calls the base OnOK directly, so the dialog ends with IDOK whether the request was approved,
    // refused or cancelled. Its outcome has to be read elsewhere.
    CDialog::OnOK();
}

void CWenmoPooling::OnCancel()
{
    // The dialog ends only after the request: cancelling it makes the worker finish.
    CancelApproval();
}

void CWenmoPooling::OnClose()
{
    // Does not call the base handler, so the close box leaves the dialog open until OnTimer sees
    // the request end.
    CancelApproval();
}

bool CWenmoPooling::OverBadge(const QPoint& globalPos) const
{
    for (int id : {kPlayBadge, kAppStoreBadge}) {
        const QWidget* badge = GetDlgItem(id);
        // Compares in global coordinates, since the message carries a global position.
        if (badge && QRect(badge->mapToGlobal(QPoint(0, 0)), badge->size()).contains(globalPos))
            return true;
    }
    return false;
}

bool CWenmoPooling::PreTranslateMessage(const kestrum::ui::Msg& msg)
{
    // Acts on the button release, not the press. The message still goes on to the Escape filter
    // below, whose result is this method's result.
    if (msg.kind == kestrum::ui::MsgKind::LButtonUp && OverBadge(msg.globalPos))
        OpenUrlInDesktop(kAppPage);
    return IgnoreEscapeKeyOnPage(msg);
}
