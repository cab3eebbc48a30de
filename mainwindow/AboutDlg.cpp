/*
 * Builds the About box. The constructor installs a factory that builds a QLabel showing a 32 by 32
 * icon for template controls with id -1. OnInitDialog titles the box in the stored language, then
 * fills and styles the version and notice lines. AboutVersionLine joins four 16-bit parts into the
 * two 32-bit halves that FormatFileVersion takes.
 */
#include "mainwindow/AboutDlg.h"

#include "core/ConfigData.h"
#include "core/LangText.h"
#include "core/ModulePath.h"
#include "core/TextKeys.h"
#include "platform/ProgramInfo.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/ResourceImages.h"

#include <QDialog>
#include <QLabel>

const char16_t kAboutNoticeText[] = u"Copyright © Quorrin-CA";

std::u16string AboutVersionLine(const std::array<std::uint16_t, 4>& parts)
{
    // Example: parts {2, 5, 1, 0} give ms 0x00020005 and ls 0x00010000; widening to 32 bits before
    // the shift keeps a high part of 0x8000 or more out of signed int.
    const std::uint32_t ms = (std::uint32_t{parts[0]} << 16) | parts[1];
    const std::uint32_t ls = (std::uint32_t{parts[2]} << 16) | parts[3];
    std::u16string version = FormatFileVersion(ms, ls);
    if (version.empty())
        version = u"1.0.0.0";
    return u"Quorrin-CA Cloud version " + version;
}

CAboutDlg::CAboutDlg(kestrum::ui::CWnd* parent) : CDialog(kTemplateId, parent)
{
    SetControlFactory(-1, [](const kestrum::ui::ControlTemplate&, QWidget* p) -> QWidget* {
        auto* icon = new QLabel(p);
        icon->setPixmap(kestrum::ui::LoadIconResource(128).pixmap(32, 32));
        return icon;
    });
}

bool CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ConfigData config;
    config.LoadFromFile();
    SetWindowText(GetLangText(config.langId, kMenuAbout));
    const QFont regular = kestrum::ui::MakePointFont(10, 400, Window());
    Window()->setFont(regular);
    // The two lines use a face of their own with an 18-pixel character cell.
    const QFont lineFont = kestrum::ui::MakeCellHeightFont(18, 400);
    SetDlgItemText(kVersionId, AboutVersionLine(ProgramVersionParts()));
    SetDlgItemText(kNoticeId, kAboutNoticeText);
    SetItemFont(kVersionId, lineFont);
    SetItemFont(kNoticeId, lineFont);
    return true;
}
