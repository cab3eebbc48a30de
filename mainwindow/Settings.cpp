/*
 * Lays out a settings tab page with a tree on the left and a host area on the right. OnInitDialog
 * creates the CManage and CHomeView dialogs, stretches both over the host and hides them, then
 * ties tree selection changes to hiding the leaving entry's page and showing the new one. FillTree
 * adds the two localized entries and selects the first, which shows the account pages. CManage
 * puts the password, e-mail and language pages in a tab control. CHomeView shows a picture that is
 * registered on first use and drawn here.
 */
#include "mainwindow/Settings.h"

#include "core/LangText.h"
#include "core/TextKeys.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/TabCtrl.h"
#include "resources/images/ImageRegistry.h"
#include "widgets/BitmapPicture.h"
#include "widgets/DirTreeCtrl.h"
#include "widgets/IgnoreEscapeKey.h"

#include <QDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QTreeWidget>

namespace {

// The introduction picture: the product's name on the brand colours.
QImage DrawIntroductionPicture(QSize)
{
    // The picture is always 680 by 398 pixels: a top-to-bottom gradient, then two translucent
    // white ellipses drawn with antialiasing and no outline.
    QImage image(QSize(680, 398), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(0x0b, 0x4f, 0x9c));
    sky.setColorAt(1, QColor(0x5d, 0xa9, 0xe9));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QPointF(540, 300), 220, 160);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QPointF(120, 360), 260, 120);
    // Text takes the pen's colour, so the pen is set again after the ellipses were drawn with
    // NoPen.
    p.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    // Each text rectangle spans the full width, so AlignCenter centres the line horizontally; the
    // title band is y 120 to 180 and the second line is y 190 to 230.
    p.drawText(QRect(0, 120, image.width(), 60), Qt::AlignCenter, QStringLiteral("Quorrin-CA Cloud"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(20);
    p.setFont(line);
    p.drawText(QRect(0, 190, image.width(), 40), Qt::AlignCenter, QStringLiteral("KestrumManager v2.0"));
    return image;
}

void RegisterIntroductionPicture()
{
    // The function-local static runs the registration once per process, however often a CHomeView
    // is initialised. Its initialisation is thread-safe under the language rules.
    static const bool registered = kestrum::images::RegisterImage(kestrum::images::ImageKind::Bitmap,
                                                                  CHomeView::kPictureBitmap, DrawIntroductionPicture);
    (void)registered;
}

// Places a child dialog's window over the whole of `host`.
void PlaceInto(kestrum::ui::CDialog& dialog, QWidget* host)
{
    // Window() may be null, for instance before Create. A null window or host leaves everything
    // unchanged.
    QWidget* window = dialog.Window();
    if (window == nullptr || host == nullptr)
        return;
    window->setParent(host);
    // host->rect() is in the host's own coordinates, which is right only because the window has
    // just become the host's child.
    window->setGeometry(host->rect());
}

}  // namespace

// renewAccessToken goes to the password page and restartApplication to the language page. The
// initialisers follow the header's member order.
CManage::CManage(std::function<bool()> restartApplication, std::function<bool(ConfigData&)> renewAccessToken)
    : CDialog(kTemplateId), m_changePw(std::move(renewAccessToken)), m_appearance(std::move(restartApplication))
{
    // The factory is set before the template is built, so the tabs control is a CTabCtrlSSL;
    // Tabs() relies on that for its static_cast.
    SetControlFactory(kTabsId, [](const kestrum::ui::ControlTemplate& c, QWidget* parent) -> QWidget* {
        return new CTabCtrlSSL(kestrum::ui::TabStyleFromTemplate(c), parent);
    });
}

CTabCtrlSSL* CManage::Tabs() const
{
    return static_cast<CTabCtrlSSL*>(GetDlgItem(kTabsId));
}

bool CManage::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The configuration is loaded first because its langId chooses the tab texts.
    m_config.LoadFromFile();
    // Each page is created with this dialog as parent before AddPage gives it the tab indexes 0, 1
    // and 2.
    m_changePw.Create(this);
    m_changeEmail.Create(this);
    m_appearance.Create(this);
    Tabs()->AddPage(GetLangText(m_config.langId, kTabPassword).c_str(), 0, &m_changePw);
    Tabs()->AddPage(GetLangText(m_config.langId, kTabEmail).c_str(), 1, &m_changeEmail);
    Tabs()->AddPage(GetLangText(m_config.langId, kTabLanguage).c_str(), 2, &m_appearance);
    SetItemFont(kTabsId, kestrum::ui::MakePointFont(10, 400, Window()));
    Window()->setFont(kestrum::ui::MakePointFont(10, 400, Window()));
    return true;
}

bool CManage::PreTranslateMessage(const kestrum::ui::Msg& msg)
{
    // A message that IgnoreEscapeKey reports as handled never reaches CDialog's own handling.
    return IgnoreEscapeKey(msg) || CDialog::PreTranslateMessage(msg);
}

CHomeView::CHomeView() : CDialog(kTemplateId)
{
    SetControlFactory(kPictureId, CBitmapPicture::Create);
}

bool CHomeView::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The picture is registered before SetBitmap asks for kPictureBitmap. The dynamic_cast leaves
    // a control of any other type untouched.
    RegisterIntroductionPicture();
    if (auto* picture = dynamic_cast<CBitmapPicture*>(GetDlgItem(kPictureId)))
        picture->SetBitmap(kPictureBitmap);
    return true;
}

bool CHomeView::PreTranslateMessage(const kestrum::ui::Msg& msg)
{
    return IgnoreEscapeKey(msg) || CDialog::PreTranslateMessage(msg);
}

// Both callbacks default to empty and are forwarded to m_manage unchanged.
CSettings::CSettings(std::function<bool()> restartApplication, std::function<bool(ConfigData&)> renewAccessToken)
    : CTabPageSSL(kTemplateId), m_manage(std::move(restartApplication), std::move(renewAccessToken))
{
    SetControlFactory(kTreeId, CDirTreeCtrl::Create);
}

bool CSettings::OnInitDialog()
{
    CTabPageSSL::OnInitDialog();
    // Reads this page's own ConfigData, which is separate from m_manage.m_config; PageOf and
    // FillTree use its langId.
    m_config.LoadFromFile();
    QWidget* host = GetDlgItem(kHostId);
    m_homeView.Create(this);
    m_manage.Create(this);
    // The dialogs must be created before PlaceInto, which needs their windows.
    PlaceInto(m_homeView, host);
    PlaceInto(m_manage, host);
    // Both pages start hidden, so nothing shows on the right until the tree has a selection.
    m_homeView.ShowWindow(false);
    m_manage.ShowWindow(false);
    auto* tree = Item<QTreeWidget>(kTreeId);
    // The connection is made before FillTree so that the first selection already shows a page.
    // Window() as context ends the connection along with the window.
    QObject::connect(tree, &QTreeWidget::currentItemChanged, Window(),
                     [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                         OnTreeSelChanging(previous);
                         OnTreeSelChanged(current);
                     });
    FillTree();
    SetItemFont(kTreeId, kestrum::ui::MakePointFont(10, 700, Window()));
    Window()->setFont(kestrum::ui::MakePointFont(10, 400, Window()));
    return true;
}

void CSettings::FillTree()
{
    auto* tree = Item<QTreeWidget>(kTreeId);
    if (tree == nullptr)
        return;
    tree->clear();
    // The order of the keys sets the order of the entries, so topLevelItem(0) is the account
    // management entry.
    for (const char16_t* key : {kPageAccountManagement, kMenuAbout}) {
        auto* item =
            new QTreeWidgetItem(tree, QStringList(QString::fromStdU16String(GetLangText(m_config.langId, key))));
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
    }
    // clear() leaves no current item, so this selection always raises the change.
    tree->setCurrentItem(tree->topLevelItem(0));
}

kestrum::ui::CDialog* CSettings::PageOf(QTreeWidgetItem* item)
{
    if (item == nullptr)
        return nullptr;
    const std::u16string text = item->text(0).toStdU16String();
    // Matching uses the displayed text, so it holds only while m_config.langId is the language
    // FillTree used.
    if (text == GetLangText(m_config.langId, kPageAccountManagement))
        return &m_manage;
    if (text == GetLangText(m_config.langId, kMenuAbout))
        return &m_homeView;
    return nullptr;
}

void CSettings::OnTreeSelChanging(QTreeWidgetItem* leaving)
{
    if (kestrum::ui::CDialog* page = PageOf(leaving))
        page->ShowWindow(false);
}

void CSettings::OnTreeSelChanged(QTreeWidgetItem* selected)
{
    if (kestrum::ui::CDialog* page = PageOf(selected))
        page->ShowWindow(true);
}
