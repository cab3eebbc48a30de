/*
 * This Qt page lists the stored credentials and shows the details of the selected one.
 * OnInitDialog loads the settings and sets up headers, fonts, click handlers and a context-menu
 * filter. FillCertList rebuilds m_rows and the list together, so list row i shows m_rows[i], and
 * m_rows[i].entry is its index in certStorage. Menu and button commands go through OnCommand to
 * the credential flows, which are handed the page itself. The flows call back into the Run*
 * dialogs, SettingsCopy and StoreSettings (which run on the GUI thread) and StartCredentialSync.
 * The destructor stops the sync worker before any member it touches is destroyed.
 */
#include "credentials/pages/ListCertView.h"

#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "core/WriteLog.h"
#include "credentials/CertificateRemoval.h"
#include "credentials/CertificateText.h"
#include "credentials/CertificateViewContent.h"
#include "credentials/CredentialCommands.h"
#include "credentials/SessionCheck.h"
#include "credentials/SystemCertificateStores.h"
#include "credentials/pages/CachSetting.h"
#include "credentials/pages/ChangeAuthInfo.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/UiThread.h"
#include "signin/CResetPW.h"
#include "widgets/CertificateViewDlg.h"
#include "widgets/GetInputDlg.h"
#include "widgets/IgnoreEscapeKey.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>

namespace {

// Command ids carried in the data of the context menu's actions and dispatched by OnCommand. The
// menu adds only the first four; kCacheSettings and kEditScal reach the page through OnCommand
// alone.
constexpr int kChangePassphrase = 2013;
constexpr int kResetPassphrase = 2014;
constexpr int kChangeEmail = 2015;
constexpr int kChangePhone = 2016;
constexpr int kCacheSettings = 2017;
constexpr int kEditScal = 2018;

// Converts the UTF-16 text that GetLangText and the rows hold into a QString for the widgets.
QString Q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Grid lines of the list view's rows; a style for the items must also draw their selection.
const char kListViewRowStyle[] =
    "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"
    "QTreeView::item:selected { background: #3875d7; color: white; }";

// The list view of the templates: a report-style list with header and grid. The style of its
// rows is set when its first row comes: a list without rows looks the same without it, and
// setting a style sheet up is a good part of the page's making, which an empty list at the start
// (behind the login dialog) would pay for nothing.
void RegisterListViewKind()
{
    // The function-local static makes the registration run once per process, on the first page
    // built, even when several pages are made.
    static const bool registered = [] {
        kestrum::ui::RegisterControlKind("listview", [](const kestrum::ui::ControlTemplate& c, QWidget* parent) {
            auto* list = new QTreeWidget(parent);
            list->setRootIsDecorated(false);
            list->setUniformRowHeights(true);
            list->setAllColumnsShowFocus(true);
            // A template with the "singlesel" style gets single-row selection; any other gets
            // none.
            list->setSelectionMode(c.HasStyle("singlesel") ? QAbstractItemView::SingleSelection
                                                           : QAbstractItemView::NoSelection);
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            // The handler must disconnect itself, but its connection only exists after connect
            // returns. The shared_ptr is captured first and filled afterwards, so the style sheet
            // is set once, on the first insertion only.
            auto firstRows = std::make_shared<QMetaObject::Connection>();
            *firstRows = QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, [list, firstRows] {
                QObject::disconnect(*firstRows);
                list->setStyleSheet(kListViewRowStyle);
            });
            return list;
        });
        return true;
    }();
    (void)registered;
}

// Hands the page's context menu requests to its handler: the screen point of a mouse request,
// (-1, -1) for one made from the keyboard.
class ContextMenuForwarder : public QObject {
public:
    ContextMenuForwarder(QObject* parent, std::function<void(const QPoint&)> handler)
        : QObject(parent), m_handler(std::move(handler))
    {}

protected:
    // Consumes only context-menu events and passes every other event on. A keyboard request
    // becomes kKeyboardPoint, which OnContextMenu then ignores.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return QObject::eventFilter(watched, event);
        auto* request = static_cast<QContextMenuEvent*>(event);
        request->accept();
        m_handler(request->reason() == QContextMenuEvent::Keyboard ? CListCertView::kKeyboardPoint
                                                                   : request->globalPos());
        return true;
    }

private:
    std::function<void(const QPoint&)> m_handler;
};

// The widths the columns start with; a column whose header or rows need more gets more.
constexpr int kCertColumnWidths[] = {300, 150, 100, 120};
constexpr int kDetailColumnWidths[] = {300, 350};

// Each column gets the largest of its start width, its header's size hint and its contents' size
// hint, so it never shrinks below the start width. For example, start 300, header 80 and contents
// 420 give 420. Columns beyond the widths array are left as they are.
void FitColumns(QTreeWidget* list, std::span<const int> widths)
{
    if (!list)
        return;
    for (int column = 0; column < list->columnCount() && column < static_cast<int>(widths.size()); ++column) {
        const QAbstractItemView* view = list;  // the tree view keeps its own override protected
        const int needed = std::max(list->header()->sectionSizeHint(column), view->sizeHintForColumn(column));
        list->setColumnWidth(column, std::max(widths[column], needed));
    }
}

// Plain decimal text, e.g. 25 gives "25".
std::u16string Number(int value)
{
    return QString::asprintf("%i", value).toStdU16String();
}

}  // namespace

// Entries whose DER text fails conversion or decoding are skipped, so row and entry indices can
// differ. With entries 0, 1 and 2 and entry 1 undecodable, the rows hold entries 0 and 2, and row
// 1 maps to entry 2. A failing expiry text leaves that column empty but keeps the row.
std::vector<CertRow> BuildCertRows(const ConfigData& settings)
{
    std::vector<CertRow> rows;
    for (std::size_t i = 0; i < settings.certStorage.size(); ++i) {
        const CertStorageEntry& entry = settings.certStorage[i];
        std::string text;
        try {
            text = WideToUtf8(entry.derEncode);
        } catch (const std::exception&) {
            continue;
        }
        DecodedCertificate decoded = DecodeCertificateText(text);
        if (!decoded.certificate)
            continue;
        CertRow row;
        row.entry = static_cast<int>(i);
        row.subject = GetCertSubjectCommonName(decoded.certificate.get());
        row.issuer = GetCertIssuerCommonName(decoded.certificate.get());
        try {
            row.expiry = GetCertExpiryText(decoded.certificate.get());
        } catch (const std::exception&) {
        }
        row.authMode = entry.authMode;
        row.certificate = std::move(decoded.certificate);
        rows.push_back(std::move(row));
    }
    return rows;
}

// A negative remaining counter and a MaxAllow of zero or less show the "unlimited" text; e.g. -1
// and 0 both do, while 5 shows "5". The e-mail and phone rows are appended only when not empty, so
// the result has 10 to 12 rows.
std::vector<std::pair<std::u16string, std::u16string>> BuildDetailRows(const CertStorageEntry& entry,
                                                                       const std::u16string& subject, int langId)
{
    const auto key = [langId](std::u16string_view k) { return GetLangText(langId, k); };
    const std::u16string unlimited = key(kTextUnlimited);
    std::vector<std::pair<std::u16string, std::u16string>> rows = {
        {key(kColumnIssuedTo), subject},
        {key(kLabelSerialNumber), entry.serialNumber},
        {key(kLabelValidFrom), entry.validFrom},
        {key(kLabelValidTo), entry.validTo},
        {key(kLabelRemainingSignatures),
         entry.remainingSigningCounter < 0 ? unlimited : Number(entry.remainingSigningCounter)},
        {key(kLabelSignaturesPerAuthorization), entry.MaxAllow <= 0 ? unlimited : Number(entry.MaxAllow)},
        {key(kLabelScal), Number(entry.SCAL)},
        {key(kLabelCertificateProfile), entry.certProfile},
        {key(kLabelProfileDescription), entry.certProfileDesc},
        {key(kLabelPurpose), entry.purpose},
    };
    if (!entry.authorizationEmail.empty())
        rows.emplace_back(key(kLabelAuthorizationEmail), entry.authorizationEmail);
    if (!entry.authorizationPhone.empty())
        rows.emplace_back(key(kLabelAuthorizationPhone), entry.authorizationPhone);
    return rows;
}

// The list-view kind is registered here, before OnInitDialog builds on the page.
CListCertView::CListCertView(kestrum::ui::CWnd* parent) : CTabPageSSL(kTemplateId, parent)
{
    RegisterListViewKind();
    MapCommand(kRefresh, [this] { OnRefresh(); });
    MapCommand(kToggleDetail, [this] { OnToggleDetail(); });
}

// Stop cancels the run's pending call before waiting, so the page does not wait for a slow reply.
CListCertView::~CListCertView()
{
    m_syncWorker.Stop();
}

QTreeWidget* CListCertView::CertList() const
{
    return Item<QTreeWidget>(kCertList);
}

QTreeWidget* CListCertView::DetailList() const
{
    return Item<QTreeWidget>(kDetailList);
}

// The settings are read from the file here; the detail list starts visible, matching the Hide
// details caption.
bool CListCertView::OnInitDialog()
{
    CTabPageSSL::OnInitDialog();
    m_config.LoadFromFile();
    const int lang = m_config.langId;
    SetDlgItemText(kRefresh, GetLangText(lang, kButtonRefresh));
    m_detailVisible = true;
    SetDlgItemText(kToggleDetail, GetLangText(lang, kButtonHideDetails));

    // Both fonts are 10 points: weight 700 for the headers, 400 for everything else.
    m_boldFont = kestrum::ui::MakePointFont(10, 700, Window());
    m_font = kestrum::ui::MakePointFont(10, 400, Window());
    const auto setColumns = [&](QTreeWidget* list, std::initializer_list<const char16_t*> keys,
                                std::span<const int> widths) {
        if (!list)
            return;
        QStringList headers;
        for (const char16_t* key : keys)
            headers << Q(GetLangText(lang, key));
        list->setColumnCount(static_cast<int>(keys.size()));
        list->setHeaderLabels(headers);
        list->setFont(m_font);
        list->header()->setFont(m_boldFont);
        FitColumns(list, widths);
    };
    setColumns(CertList(), {kColumnIssuedTo, kColumnIssuedBy, kColumnExpiryDate, kColumnAuthorizationMode},
               kCertColumnWidths);
    setColumns(DetailList(), {kColumnProperty, kColumnValue}, kDetailColumnWidths);
    SetItemFont(kRefresh, m_font);
    SetItemFont(kToggleDetail, m_font);
    Window()->setFont(m_font);

    // Window() is the connection context, so these connections go away with the page's window.
    if (QTreeWidget* list = CertList()) {
        QObject::connect(list, &QTreeWidget::itemClicked, Window(), [this] { OnClickCertList(); });
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, Window(), [this] { OnDblClkCertList(); });
    }
    // Context menus asked for anywhere on the page reach the page, as the lists pass them on.
    Window()->installEventFilter(new ContextMenuForwarder(Window(), [this](const QPoint& at) { OnContextMenu(at); }));
    return true;
}

bool CListCertView::PreTranslateMessage(const kestrum::ui::Msg& msg)
{
    return IgnoreEscapeKeyOnPage(msg);
}

// The work runs on the GUI thread because the sync worker can call this from its own thread.
// Clearing the list and rebuilding m_rows in one step keeps list rows and m_rows aligned. Row 0 is
// selected and its details are shown only when there is a row; with none, the detail list keeps
// its earlier content.
void CListCertView::FillCertList()
{
    kestrum::ui::RunOnGuiThread([this] {
        QTreeWidget* list = CertList();
        if (!list)
            return;
        list->clear();
        m_rows = BuildCertRows(m_config);
        for (const CertRow& row : m_rows)
            new QTreeWidgetItem(list, {Q(row.subject), Q(row.issuer), Q(row.expiry), Q(row.authMode)});
        FitColumns(list, kCertColumnWidths);
        if (!m_rows.empty()) {
            list->setFocus();
            list->setCurrentItem(list->topLevelItem(0));
            OnClickCertList();
        }
    });
}

// The index of the current item among the top-level rows, or -1 when there is no list or no
// current item.
int CListCertView::SelectionMark()
{
    QTreeWidget* list = CertList();
    if (!list || !list->currentItem())
        return -1;
    return list->indexOfTopLevelItem(list->currentItem());
}

// Selects the row and returns its column-0 text (the subject), or an empty string when the row
// does not exist.
std::u16string CListCertView::SelectRow(int row)
{
    QTreeWidget* list = CertList();
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item)
        return {};
    item->setSelected(true);
    return item->text(0).toStdU16String();
}

// Maps a list row to its certStorage index through m_rows; any row outside m_rows gives -1.
int CListCertView::EntryOfRow(int row)
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[row].entry : -1;
}

// The settings are reloaded from the file before the entry is read. The entry index is therefore
// checked against the reloaded certStorage, which can be shorter than when the rows were built.
void CListCertView::OnClickCertList()
{
    const int row = SelectionMark();
    if (row < 0)
        return;
    const std::u16string subject = SelectRow(row);
    m_config.LoadFromFile();
    const int entry = EntryOfRow(row);
    if (entry < 0 || static_cast<std::size_t>(entry) >= m_config.certStorage.size()) {
        WriteLog("Certificate not found: %i\n", row);
        return;
    }
    QTreeWidget* detail = DetailList();
    if (!detail)
        return;
    detail->clear();
    for (const auto& [name, value] : BuildDetailRows(m_config.certStorage[entry], subject, m_config.langId))
        new QTreeWidgetItem(detail, {Q(name), Q(value)});
    FitColumns(detail, kDetailColumnWidths);
}

// The viewer shows the certificate kept in m_rows from the last rebuild, not one re-read from the
// settings. The system stores are held for this one operation, waiting for their lock as the GUI
// thread does.
void CListCertView::OnDblClkCertList()
{
    const int row = SelectionMark();
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_rows[row].certificate)
        return;
    FolderCertificateStores stores = SystemCertificateStores(StoreHolding::PerOperation, kStoreLockWaitOnGuiThread);
    const CertificateViewContent content = MakeCertificateViewContent(m_rows[row].certificate.get(), stores);
    CCertificateViewDlg viewer(this);
    viewer.m_title = u"Certificate";
    viewer.m_fields = content.fields;
    viewer.m_path = content.path;
    viewer.DoModal();
}

// Hiding doubles the list's height and showing halves it again. For example, 200 becomes 400 when
// the details are hidden and 200 when they are shown.
void CListCertView::OnToggleDetail()
{
    QTreeWidget* list = CertList();
    if (!list)
        return;
    const int lang = m_config.langId;
    if (m_detailVisible) {
        m_detailVisible = false;
        list->resize(list->width(), list->height() * 2);
        ShowDlgItem(kDetailList, false);
        SetDlgItemText(kToggleDetail, GetLangText(lang, kButtonShowDetails));
    } else {
        m_detailVisible = true;
        list->resize(list->width(), list->height() / 2);
        ShowDlgItem(kDetailList, true);
        SetDlgItemText(kToggleDetail, GetLangText(lang, kButtonHideDetails));
    }
}

// The row is selected and the settings reloaded even when no menu follows. The menu opens only for
// a mouse request whose point lies inside the certificate list's screen rectangle.
void CListCertView::OnContextMenu(const QPoint& screenPoint)
{
    if (SelectionMark() < 0)
        return;
    SelectRow(SelectionMark());
    m_config.LoadFromFile();
    QTreeWidget* list = CertList();
    if (!list || screenPoint == kKeyboardPoint
        || !QRect(list->mapToGlobal(QPoint(0, 0)), list->size()).contains(screenPoint))
        return;
    const int lang = m_config.langId;
    QMenu menu(Window());
    const auto add = [&](const char16_t* key, int command) {
        menu.addAction(Q(GetLangText(lang, key)))->setData(command);
    };
    add(kMenuChangePassphrase, kChangePassphrase);
    menu.addSeparator();
    add(kMenuResetPassphrase, kResetPassphrase);
    menu.addSeparator();
    add(kMenuChangeAuthorizationEmail, kChangeEmail);
    menu.addSeparator();
    add(kMenuChangeAuthorizationPhone, kChangePhone);
    // The chosen command reaches the page once the menu is gone.
    if (QAction* chosen = menu.exec(screenPoint))
        OnCommand(chosen->data().toInt());
}

// Ids the page does not know go to CTabPageSSL.
bool CListCertView::OnCommand(int id)
{
    switch (id) {
    case kChangePassphrase: OnChangePassphrase(); return true;
    case kResetPassphrase: OnResetPassphrase(); return true;
    case kChangeEmail: OnChangeCredentialEmail(); return true;
    case kChangePhone: OnChangeCredentialPhone(); return true;
    case kCacheSettings: OnCacheSettings(); return true;
    case kEditScal: OnEditScal(); return true;
    default: return CTabPageSSL::OnCommand(id);
    }
}

// This wrapper and the ones below hand the page to the credential flows, which reach the widgets,
// settings and dialogs through its access interfaces.
void CListCertView::OnChangePassphrase()
{
    ChangePassphrase(*this);
}

void CListCertView::OnResetPassphrase()
{
    ResetPassphrase(*this);
}

void CListCertView::OnChangeCredentialEmail()
{
    ChangeCredentialContact(*this, ContactKind::Email);
}

void CListCertView::OnChangeCredentialPhone()
{
    ChangeCredentialContact(*this, ContactKind::Phone);
}

void CListCertView::OnCacheSettings()
{
    EditCacheSettings(*this);
}

void CListCertView::OnEditScal()
{
    EditScal(*this);
}

void CListCertView::OnRefresh()
{
    RefreshFromCertPage(*this);
}

// The entered values are returned whatever the dialog ended with, so the caller must check the
// code before using them.
ResetPwResult CListCertView::RunResetPw(const ResetPwSetup& setup)
{
    CResetPW dialog;
    dialog.m_mode = setup.mode;
    dialog.m_title = setup.title;
    dialog.m_firstLabel = setup.firstLabel;
    dialog.m_secondLabel = setup.secondLabel;
    dialog.m_thirdLabel = setup.thirdLabel;
    const int code = dialog.DoModal();
    return {code, dialog.m_firstValue, dialog.m_secondValue};
}

ChangeAuthInfoResult CListCertView::RunChangeAuthInfo(const ChangeAuthInfoSetup& setup)
{
    CChangeAuthInfo dialog;
    dialog.m_kind = setup.kind;
    dialog.m_step = setup.step;
    dialog.m_firstText = setup.firstText;
    const int code = dialog.DoModal();
    return {code, dialog.m_firstText, dialog.m_secondText};
}

CacheSettingResult CListCertView::RunCacheSetting(const CacheSettingSetup& setup)
{
    CCachSetting dialog;
    dialog.m_maximum = setup.maximum;
    dialog.m_number = setup.number;
    dialog.m_allowCache = setup.allowCache;
    const int code = dialog.DoModal();
    return {code, dialog.m_number, dialog.m_allowCache};
}

// Returns no value unless the dialog ended with IDOK.
std::optional<int> CListCertView::RunGetInput(int value)
{
    CGetInputDlg dialog;
    dialog.m_value = value;
    if (dialog.DoModal() != kestrum::ui::IDOK)
        return std::nullopt;
    return dialog.m_value;
}

void CListCertView::EndDialog(int code)
{
    CTabPageSSL::EndDialog(code);
}

void CListCertView::StartCredentialSync()
{
    // The worker reaches the page only through members that run on the GUI thread.
    m_syncWorker.Start(*this, SyncOwnerKind::CertPage);
}

// The copy is taken on the GUI thread, so a worker never reads m_config while the GUI thread
// changes it. SettingsCopy returns the lambda's value, so RunOnGuiThread waits for it.
ConfigData CListCertView::SettingsCopy()
{
    return kestrum::ui::RunOnGuiThread([this] { return m_config; });
}

void CListCertView::StoreSettings(const ConfigData& settings)
{
    // settings is captured by reference, so it has to live until the assignment on the GUI thread
    // has run.
    kestrum::ui::RunOnGuiThread([this, &settings] { m_config = settings; });
}
