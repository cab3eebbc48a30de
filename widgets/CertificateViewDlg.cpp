/*
 * Fills a dialog template with one certificate's fields and certification path. The constructor
 * swaps in a read-only rich-text control for the field list. OnInitDialog, run once the controls
 * exist, loads the language, sets fonts and captions, then renders m_fields as a two-column table
 * and m_path as a nested tree. Both are read only there, so the caller sets them before the dialog
 * runs.
 */
#include "widgets/CertificateViewDlg.h"

#include "core/LangText.h"
#include "core/TextKeys.h"
#include "platform/ui/DialogUnits.h"

#include <QDialog>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QTreeWidget>

namespace {

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Field names and values in two columns, inserted as plain text: certificate texts are never markup.
void FillFields(QTextEdit* edit, const std::vector<CertificateField>& fields, const QFont& bold)
{
    // Cleared first so that a second fill replaces the old table; with no fields the control stays
    // empty rather than holding a zero-row table.
    edit->clear();
    if (fields.empty())
        return;
    QTextCursor cursor(edit->document());
    QTextTableFormat table;
    table.setBorder(0);
    table.setCellPadding(2);
    table.setCellSpacing(0);
    table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Names take a third of the width and values two thirds, both as percentages so the split
    // follows resizing.
    table.setColumnWidthConstraints(
        {QTextLength(QTextLength::PercentageLength, 33), QTextLength(QTextLength::PercentageLength, 67)});
    QTextTable* rows = cursor.insertTable(static_cast<int>(fields.size()), 2, table);
    QTextCharFormat nameFormat;
    nameFormat.setFont(bold);
    for (int row = 0; row < static_cast<int>(fields.size()); ++row) {
        rows->cellAt(row, 0).firstCursorPosition().insertText(Q(fields[row].name), nameFormat);
        rows->cellAt(row, 1).firstCursorPosition().insertText(Q(fields[row].value));
    }
    edit->moveCursor(QTextCursor::Start);
}

// The path as a chain of nested items, the top first.
void FillPath(QTreeWidget* tree, const std::vector<CertificationPathElement>& path)
{
    tree->clear();
    QTreeWidgetItem* parent = nullptr;
    for (const CertificationPathElement& element : path) {
        QString text = Q(element.name);
        if (!element.found)
            text += QStringLiteral("  (not in the certificate stores)");
        // Each item is made the child of the previous one, so the tree is a single chain from the
        // top down.
        auto* item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tree, {text});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        parent = item;
    }
    tree->expandAll();
    // The last element, the certificate itself, is selected; an empty path leaves nothing
    // selected.
    if (parent)
        tree->setCurrentItem(parent);
}

}  // namespace

CCertificateViewDlg::CCertificateViewDlg(kestrum::ui::CWnd* parent) : CDialog(kTemplateId, parent)
{
    // The template's control with this id is built as a read-only QTextEdit whose text can still
    // be selected with mouse and keyboard.
    SetControlFactory(kFields, [](const kestrum::ui::ControlTemplate&, QWidget* p) -> QWidget* {
        auto* edit = new QTextEdit(p);
        edit->setReadOnly(true);
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return edit;
    });
}

QTextEdit* CCertificateViewDlg::Fields() const
{
    return Item<QTextEdit>(kFields);
}

QTreeWidget* CCertificateViewDlg::Path() const
{
    return Item<QTreeWidget>(kPath);
}

bool CCertificateViewDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_config.LoadFromFile();
    const std::u16string close = GetLangText(m_config.langId, kButtonClose);
    // An empty translation keeps the template's caption.
    if (!close.empty())
        SetDlgItemText(kestrum::ui::IDCANCEL, close);
    if (!m_title.empty())
        SetWindowText(m_title);

    m_font = kestrum::ui::MakePointFont(10, 400, Window());
    m_boldFont = kestrum::ui::MakePointFont(10, 700, Window());
    Window()->setFont(m_font);
    for (int id : {kFields, kPathLabel, kPath, kestrum::ui::IDCANCEL})
        SetItemFont(id, m_font);
    if (QTextEdit* fields = Fields()) {
        fields->document()->setDefaultFont(m_font);
        FillFields(fields, m_fields, m_boldFont);
    }
    if (QTreeWidget* path = Path())
        FillPath(path, m_path);
    // As the system's viewer: the focus on Close, so Enter and Escape both end it.
    if (QWidget* closeButton = GetDlgItem(kestrum::ui::IDCANCEL))
        closeButton->setFocus();
    return false;
}
