/*
 * Tests the credential page and two of its dialogs against settings saved into a per-test
 * installation. Each test writes the credential entries with ConfigData, creates and shows the
 * page, and then drives it by direct handler calls or by real mouse input sent through the window
 * system. Modal dialogs, popup menus and viewers each run their own event loop, so the helpers
 * start a 5 ms polling timer before the triggering call; the timer finds the new window or menu,
 * records it and ends it, and only then does the trigger return. Message boxes are answered by the
 * recorder and kept for checks.
 */
#include "app/gallery/installation/TestInstallation.h"
#include "app/gallery/pki/TestPki.h"
#include "core/AppMessageBox.h"
#include "core/ConfigData.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "credentials/CertificateInstaller.h"
#include "credentials/RemoteKeyProvider.h"
#include "credentials/pages/CachSetting.h"
#include "credentials/pages/ChangeAuthInfo.h"
#include "credentials/pages/ListCertView.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/seams/MessageBoxRecorder.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <openssl/x509v3.h>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// gtest builds a new fixture for each test, so each test gets its own installation and its own box
// recorder with the OK answer set.
class CredentialPagesTest : public ::testing::Test {
protected:
    // OK to every box, questions included: a question is turned down.
    CredentialPagesTest() { m_boxes.AnswerAlways(IDOK); }

    // Runs the dialog modally; `act` runs once it shows and ends it.
    static int RunWith(kestrum::ui::CDialog& dialog, std::function<void()> act)
    {
        // A zero-delay single shot runs only once DoModal's event loop is processing events, so
        // `act` sees the dialog as it is shown. If `act` does not end the dialog, DoModal never
        // returns.
        QTimer::singleShot(0, [act = std::move(act)] {
            // Lets the dialog finish showing and laying out before `act` reads or clicks its
            // controls.
            kestrum::test::ProcessEventsFor(20);
            act();
        });
        // The dialog's end code, such as IDOK, is what the tests compare.
        return dialog.DoModal();
    }

    // A page showing one row per entry, shown on the screen, row 0 selected.
    static void ShowPage(CListCertView& page, const std::vector<CertStorageEntry>& entries)
    {
        // Loaded first so that the other saved values are written back as they were read, and only
        // certStorage is replaced.
        ConfigData settings;
        settings.LoadFromFile();
        settings.certStorage = entries;
        // A fatal assertion inside a void helper returns only from the helper, so the calling test
        // carries on with an unsaved or uncreated page.
        ASSERT_TRUE(settings.Save());
        ASSERT_TRUE(page.Create());
        // A real size and a shown window give the rows visible rectangles, which the clicks and
        // image grabs need.
        page.Window()->resize(800, 400);
        page.Window()->show();
        page.FillCertList();
        // Handles the show and layout events so that visualItemRect gives on-screen positions.
        kestrum::test::ProcessEventsFor(20);
    }

    // The certificate goes into derEncode as text, the mode is always EXPLICIT, and the remaining
    // fields keep their defaults.
    static CertStorageEntry Entry(const X509* certificate, std::u16string email, std::u16string phone)
    {
        CertStorageEntry entry;
        entry.derEncode = Utf8ToWide(TestCertificateText(certificate));
        entry.authMode = u"EXPLICIT";
        entry.authorizationEmail = std::move(email);
        entry.authorizationPhone = std::move(phone);
        return entry;
    }

    // Runs `trigger`; each popup menu it opens is recorded ("-" for a separator) and then handled by
    // `choose`, which must close it. Returns the menus seen.
    static std::vector<QStringList> WithMenus(const std::function<void()>& trigger,
                                              const std::function<void(QMenu*)>& choose)
    {
        // `seen` and `watch` live only until the return. The timer stops when it is destroyed, so
        // no tick can reach them afterwards.
        std::vector<QStringList> seen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Only the active popup counts. A menu that is not visible yet is left for a later
            // tick.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            QStringList entries;
            for (QAction* action : menu->actions())
                entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            seen.push_back(entries);
            // `choose` must close the menu, or `trigger` stays in the menu's loop and this never
            // returns.
            choose(menu);
        });
        watch.start(5);
        trigger();
        return seen;
    }

    // Escape closes the popup without triggering any action.
    static void CloseMenu(QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); }

    static void ChooseInMenu(QMenu* menu, int index)
    {
        // The index counts separators as well, so in the four-command menu the commands sit at 0,
        // 2, 4 and 6.
        menu->setActiveAction(menu->actions().at(index));
        QTest::keyClick(menu, Qt::Key_Return);
    }

    // Runs `trigger`; every visible window named `objectName` that it opens is handed to `act`
    // (which must end it), and counted. A window that `act` did not end fails the test (it is
    // closed after a while, so that the test ends).
    static int WithWindows(const QString& objectName, const std::function<void()>& trigger,
                           const std::function<void(QWidget*)>& act)
    {
        // `handled` is a QPointer, so it becomes null once the window is deleted and the stale
        // checks below see no window.
        int seen = 0;
        int ticksOpen = 0;
        QPointer<QWidget> handled;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Counts ticks only while the handled window stays visible. At 1000 ticks of 5 ms
            // (about five seconds) the test fails once and the window is closed, so `trigger` can
            // return.
            if (handled && handled->isVisible() && ++ticksOpen == 1000) {
                ADD_FAILURE() << "window " << objectName.toStdString() << " still open";
                handled->close();
            }
            for (QWidget* window : QApplication::topLevelWidgets()) {
                // Skipping the window already handled keeps one window from being handed to `act`
                // on every tick while it closes.
                if (window->objectName() != objectName || !window->isVisible() || window == handled)
                    continue;
                handled = window;
                ticksOpen = 0;
                ++seen;
                // Lets the new window finish showing before `act` reads its children.
                kestrum::test::ProcessEventsFor(20);
                act(window);
            }
        });
        watch.start(5);
        trigger();
        return seen;
    }

    // A right click on a row of the certificate list through the window system, which makes the
    // context menu request of it.
    static void RightClickRow(CListCertView& page, int row)
    {
        QTreeWidget* list = page.CertList();
        // The row's centre, taken in viewport coordinates, is mapped into the page window, because
        // the click is sent to that window's handle.
        const QPoint at =
            list->viewport()->mapTo(page.Window(), list->visualItemRect(list->topLevelItem(row)).center());
        QTest::mouseClick(page.Window()->windowHandle(), Qt::RightButton, {}, at);
    }

    TestInstallation m_installation;
    MessageBoxRecorder m_boxes;
};

TEST_F(CredentialPagesTest, RowsShowTheEntriesWhoseCertificatesDecodeAndKeepTheirEntry)
{
    TestPki pki;
    ConfigData settings;
    CertStorageEntry broken;
    // This text does not decode as a certificate, so the entry gets no row.
    broken.derEncode = u"not a certificate";
    CertStorageEntry good;
    good.derEncode = Utf8ToWide(TestCertificateText(pki.endEntity.get()));
    good.authMode = u"EXPLICIT";
    // A counter of -1 and a MaxAllow of 0 are the values shown as "Unlimited" in detail rows 4 and
    // 5.
    good.remainingSigningCounter = -1;
    good.MaxAllow = 0;
    good.authorizationPhone = u"+84901234567";
    settings.certStorage = {broken, good};
    ASSERT_TRUE(settings.Save());

    CListCertView page;
    ASSERT_TRUE(page.Create());
    page.FillCertList();
    QTreeWidget* list = page.CertList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(3), "EXPLICIT");
    EXPECT_EQ(page.SelectionMark(), 0);
    // EntryOfRow maps a row to its index in certStorage: row 0 is entry 1, because the broken
    // entry 0 got no row.
    EXPECT_EQ(page.EntryOfRow(0), 1);

    QTreeWidget* detail = page.DetailList();
    // Without an email there are 11 detail rows, with the phone last at 10. With an email there
    // are 12, as the test after the next one shows.
    ASSERT_EQ(detail->topLevelItemCount(), 11);
    EXPECT_EQ(detail->topLevelItem(4)->text(1), "Unlimited");
    EXPECT_EQ(detail->topLevelItem(5)->text(1), "Unlimited");
    EXPECT_EQ(detail->topLevelItem(10)->text(0), "Authorization phone");
    EXPECT_EQ(detail->topLevelItem(10)->text(1), "+84901234567");

    const int height = list->height();
    // Hiding the details doubles the list's height; showing them again brings back the first
    // height and leaves the button text "Hide details".
    page.OnToggleDetail();
    EXPECT_EQ(list->height(), height * 2);
    EXPECT_FALSE(detail->isVisible());
    page.OnToggleDetail();
    EXPECT_EQ(list->height(), height);
    EXPECT_EQ(page.GetDlgItemText(CListCertView::kToggleDetail), u"Hide details");
    page.DestroyWindow();
}

TEST_F(CredentialPagesTest, EmptyListHasNoRowNoSelectionAndNothingToActOn)
{
    CListCertView page;
    ShowPage(page, {});
    QTreeWidget* list = page.CertList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(page.SelectionMark(), -1);
    EXPECT_EQ(page.DetailList()->topLevelItemCount(), 0);

    // No row: the details, the viewer, the menu and the commands do nothing.
    const auto menus = WithMenus(
        [&] {
            // With no row, each of these calls returns without a box, a menu or a change to the
            // details.
            page.OnClickCertList();
            page.OnDblClkCertList();
            // The point lies inside the list's viewport, so only the missing row keeps the menu
            // away.
            page.OnContextMenu(list->viewport()->mapToGlobal(list->viewport()->rect().center()));
            page.OnChangePassphrase();
            page.OnChangeCredentialPhone();
        },
        CloseMenu);
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ(page.DetailList()->topLevelItemCount(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
    page.DestroyWindow();
}

// The rows' grid and selection style is set up when the first rows come: a list without rows
// looks the same with it or without it, and rows that come have it.
TEST_F(CredentialPagesTest, RowsGetTheirStyleWhenTheyComeAndAnEmptyListLooksTheSameWithout)
{
    const QString rowStyle =
        QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"
                       "QTreeView::item:selected { background: #3875d7; color: white; }");
    TestPki pki;
    CListCertView page;
    ShowPage(page, {});
    for (QTreeWidget* list : {page.CertList(), page.DetailList()}) {
        ASSERT_NE(list, nullptr);
        // An empty list has no style sheet yet. Setting the row style on it leaves the grabbed
        // image unchanged, because the style only draws items. It is cleared again before the next
        // list.
        EXPECT_TRUE(list->styleSheet().isEmpty());
        const QImage without = list->grab().toImage();
        list->setStyleSheet(rowStyle);
        EXPECT_EQ(without, list->grab().toImage());
        list->setStyleSheet(QString());
    }
    page.DestroyWindow();

    CListCertView filled;
    ShowPage(filled, {Entry(pki.endEntity.get(), u"a@example.vn", u""), Entry(pki.twinA.get(), u"", u"")});
    QTreeWidget* list = filled.CertList();
    ASSERT_EQ(2, list->topLevelItemCount());
    // The rows are drawn in the style: without it they look otherwise.
    const QImage styled = list->grab().toImage();
    list->setStyleSheet(QString());
    EXPECT_NE(styled, list->grab().toImage());
    filled.DestroyWindow();
}

TEST_F(CredentialPagesTest, DetailRowsEndWithTheEmailThenThePhone)
{
    TestPki pki;
    CListCertView page;
    ShowPage(page, {Entry(pki.endEntity.get(), u"an@example.com", u"+84901234567")});
    QTreeWidget* detail = page.DetailList();
    // With both contacts there are 12 rows: the email at 10, then the phone at 11.
    ASSERT_EQ(detail->topLevelItemCount(), 12);
    EXPECT_EQ(detail->topLevelItem(0)->text(1), "Nguyen Van A");
    EXPECT_EQ(detail->topLevelItem(10)->text(0), "Authorization email");
    EXPECT_EQ(detail->topLevelItem(10)->text(1), "an@example.com");
    EXPECT_EQ(detail->topLevelItem(11)->text(0), "Authorization phone");
    EXPECT_EQ(detail->topLevelItem(11)->text(1), "+84901234567");
    page.DestroyWindow();
}

TEST_F(CredentialPagesTest, ContextMenuOffersTheFourCommandsOnlyOverTheListAndOnlyByMouse)
{
    TestPki pki;
    CListCertView page;
    ShowPage(page, {Entry(pki.endEntity.get(), u"an@example.com", u"+84901234567")});
    QTreeWidget* list = page.CertList();

    // A real right click on row 0 gives exactly one menu: four commands with separators between
    // them.
    const auto overTheList = WithMenus([&] { RightClickRow(page, 0); }, CloseMenu);
    ASSERT_EQ(overTheList.size(), 1u);
    EXPECT_EQ(overTheList[0], (QStringList{"Change passphrase", "-", "Reset passphrase", "-",
                                           "Change authorization email", "-", "Change authorization phone"}));

    const auto elsewhere = WithMenus(
        [&] {
            // A mouse request on the detail list's viewport opens no menu.
            QWidget* detail = page.DetailList()->viewport();
            const QPoint at = detail->rect().center();
            QContextMenuEvent onDetails(QContextMenuEvent::Mouse, at, detail->mapToGlobal(at));
            QApplication::sendEvent(detail, &onDetails);
            // The keyboard's request carries no point of the list, even with the list focused.
            const QPoint inside = list->visualItemRect(list->topLevelItem(0)).center();
            // A keyboard request on the list's viewport and a direct call with kKeyboardPoint both
            // open nothing, even though the first one carries a point inside row 0.
            QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, inside, list->viewport()->mapToGlobal(inside));
            QApplication::sendEvent(list->viewport(), &fromKeyboard);
            page.OnContextMenu(CListCertView::kKeyboardPoint);
        },
        CloseMenu);
    EXPECT_TRUE(elsewhere.empty());
    EXPECT_TRUE(m_boxes.Texts().empty());
    page.DestroyWindow();
}

TEST_F(CredentialPagesTest, EachMenuCommandActsOnTheRowRightClicked)
{
    TestPki pki;
    CListCertView page;
    ShowPage(page, {Entry(pki.endEntity.get(), u"an@example.com", u"+84901234567"),
                    Entry(pki.twinA.get(), u"twin@example.com", u"+84907654321")});
    QTreeWidget* list = page.CertList();
    struct Case {
        int menuIndex;
        std::u16string box;  // the confirmation the command asks, if it asks one
        QString contact;     // the current contact its dialog shows, if it opens one
    };
    // Passphrase commands ask a confirmation naming row 1's certificate. Contact commands open
    // dialog_154, showing row 1's current contact in ctl_1058.
    const Case cases[] = {
        {0, u"Do you want to change the passphrase of the certificate \"Twin A\"?", {}},
        {2, u"Do you want to reset the passphrase of the certificate \"Twin A\"?", {}},
        {4, {}, "twin@example.com"},
        {6, {}, "+84907654321"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menuIndex);
        // Each case starts from row 0 selected; the end of the loop restores this state.
        ASSERT_EQ(page.SelectionMark(), 0);  // row 0 is the selected one
        m_boxes.Clear();
        QString shownContact;
        const int dialogs = WithWindows(
            "dialog_154",
            [&] {
                const auto menus =
                    WithMenus([&] { RightClickRow(page, 1); }, [&](QMenu* menu) { ChooseInMenu(menu, c.menuIndex); });
                EXPECT_EQ(menus.size(), 1u);
            },
            [&](QWidget* dialog) {
                // The contact is read before Escape closes the dialog, so nothing is changed.
                shownContact = dialog->findChild<QLineEdit*>("ctl_1058")->text();
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        // The right click chose row 1; the details stay those of the last left click.
        EXPECT_EQ(page.SelectionMark(), 1);
        EXPECT_EQ(page.DetailList()->topLevelItem(0)->text(1), "Nguyen Van A");
        const auto boxes = m_boxes.Texts();
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(dialogs, 1);
            EXPECT_EQ(shownContact, c.contact);
        } else {
            ASSERT_EQ(boxes.size(), 1u);  // answered OK, not Yes: the command ends there
            EXPECT_EQ(boxes[0], c.box);
            EXPECT_EQ(dialogs, 0);
        }
        // Selecting row 0 and running the click handler puts the page back as the next case
        // expects.
        list->setCurrentItem(list->topLevelItem(0));
        page.OnClickCertList();
    }
    page.DestroyWindow();
}

TEST_F(CredentialPagesTest, DoubleClickOnARowShowsItsCertificateReadOnlyUntilEscape)
{
    ResetProviderProbeForTesting();
    // The same provider setup as the refresh tests; the viewer's text is expected to carry a key
    // provider line.
    m_installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    TestPki pki;
    // Each part of this certificate (the serial 0x5A17, both key usages and the email name)
    // appears as a line of the viewer's text checked below.
    const X509Ptr signing =
        MakeTestCertificate({.commonName = "Trần Thị Bình",
                             .issuer = pki.intermediate.get(),
                             .issuerKey = pki.intermediateKey.get(),
                             .key = pki.plainKey.get(),
                             .serial = 0x5A17,
                             .constraints = TestConstraints::EndEntity,
                             .extensions = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"},
                                            {NID_ext_key_usage, "emailProtection"},
                                            {NID_subject_alt_name, "email:binh@example.com"}}});
    // The expected chain path at the end lists both authorities above the signer.
    for (const X509* authority : {pki.root.get(), pki.intermediate.get()})
        ASSERT_TRUE(InstallCaCertificate(TestCertificateText(authority)));
    std::u16string container;
    ASSERT_TRUE(InstallCredentialCertificate(TestCertificateText(signing.get()).c_str(), container));

    CListCertView page;
    // Two rows; the double click targets row 1, the signing certificate.
    ShowPage(page, {Entry(pki.endEntity.get(), {}, {}), Entry(signing.get(), {}, {})});
    QTreeWidget* list = page.CertList();
    struct Seen {
        QString title, button, text;
        QStringList path;
        bool readOnly = false;
    } seen;
    const int viewers = WithWindows(
        "dialog_3000",
        [&] {
            // Through the window system, which makes the press, release, press, double click of a real one.
            const QPoint at =
                list->viewport()->mapTo(page.Window(), list->visualItemRect(list->topLevelItem(1)).center());
            QTest::mouseDClick(page.Window()->windowHandle(), Qt::LeftButton, {}, at);
        },
        [&](QWidget* viewer) {
            seen.title = viewer->windowTitle();
            seen.button = viewer->findChild<QPushButton*>("ctl_2")->text();
            auto* fields = viewer->findChild<QTextEdit*>("ctl_3001");
            seen.text = fields->toPlainText();
            // True only when the text is both read-only and selectable with the mouse.
            seen.readOnly = fields->isReadOnly() && fields->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
            // Follows the first child at each level: root, issuing authority, signer.
            for (auto* item = viewer->findChild<QTreeWidget*>("ctl_3003")->topLevelItem(0); item;
                 item = item->childCount() ? item->child(0) : nullptr)
                seen.path << item->text(0);
            fields->setFocus();
            // Escape must close the viewer while its text field has focus. Otherwise WithWindows
            // fails after its limit.
            QTest::keyClick(fields, Qt::Key_Escape);
        });

    ASSERT_EQ(viewers, 1);
    EXPECT_EQ(page.SelectionMark(), 1);
    EXPECT_EQ(seen.title, "Certificate");
    EXPECT_EQ(seen.button, "Close");
    EXPECT_TRUE(seen.readOnly);
    for (const char* line :
         {"Issued to\nTrần Thị Bình", "Issued by\nKestrum Test Issuing CA", "Serial number\n5A17",
          "Key usage\nDigital Signature, Non-Repudiation", "Enhanced key usage\nE-mail Protection (1.3.6.1.5.5.7.3.4)",
          "Subject alternative name\nRFC822 Name=binh@example.com", "Key provider\nQuorrin-CA RSSP CSP v2.0"})
        EXPECT_TRUE(seen.text.contains(QString::fromUtf8(line))) << line << "\n" << seen.text.toStdString();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The thumbprint is SHA-256 over the certificate, written as upper-case hex with no
    // separators: 32 bytes give 64 characters.
    ASSERT_EQ(X509_digest(signing.get(), EVP_sha256(), digest, &length), 1);
    EXPECT_TRUE(seen.text.contains("Thumbprint (SHA-256)\n"
                                   + QByteArray(reinterpret_cast<const char*>(digest), length).toHex().toUpper()));
    EXPECT_EQ(seen.path, (QStringList{"Kestrum Test Root", "Kestrum Test Issuing CA", "Trần Thị Bình"}));

    // No row selected: a double click has nothing to show.
    list->setCurrentItem(nullptr);
    // The act closes any viewer that does open, so a wrong count cannot hang the test.
    EXPECT_EQ(WithWindows(
                  "dialog_3000", [&] { page.OnDblClkCertList(); }, [](QWidget* viewer) { viewer->close(); }),
              0);
    page.DestroyWindow();
}

TEST_F(CredentialPagesTest, ColumnsHoldTheirHeadersAndTextsInBothLanguages)
{
    TestPki pki;
    // notAfter 2035-12-23 gives the expiry text checked at the end; the long name tests the column
    // widths.
    const X509Ptr lateExpiry = MakeTestCertificate({.commonName = "Nguyễn Thị Ánh Tuyết",
                                                    .issuer = pki.intermediate.get(),
                                                    .issuerKey = pki.intermediateKey.get(),
                                                    .key = pki.plainKey.get(),
                                                    .notAfter = "20351223120000Z"});
    // Whether the view would cut the text short in a column of that width.
    const auto fits = [](const QFont& font, const QString& text, int width, int margin) {
        // elidedText returns the text unchanged only when it fits the width less a margin on each
        // side. For example, width 100 with margin 4 leaves 92 pixels.
        return QFontMetrics(font).elidedText(text, Qt::ElideRight, width - 2 * margin) == text;
    };
    // The page is built once for each of the two language ids.
    for (const int langId : {1033, 1066}) {
        SCOPED_TRACE(langId);
        // Cleared so that the texts are read again for the newly saved language.
        ResetLangTextCacheForTesting();
        ConfigData settings;
        settings.langId = langId;
        ASSERT_TRUE(settings.Save());
        CertStorageEntry entry = Entry(lateExpiry.get(), u"tuyet.nguyen@example.com", u"+84901234567");
        // A long description, so that a column too narrow for it fails the width check.
        entry.certProfileDesc = u"Chứng thư số cá nhân dùng cho ký số từ xa, thời hạn một năm";
        CListCertView page;
        ShowPage(page, {entry});

        for (QTreeWidget* list : {page.CertList(), page.DetailList()}) {
            QHeaderView* header = list->header();
            // Header titles lose the header margin, and cell texts lose the focus frame margin
            // plus one, on each side.
            const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            const int itemMargin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
            for (int column = 0; column < list->columnCount(); ++column) {
                const QString title = list->headerItem()->text(column);
                EXPECT_TRUE(fits(header->font(), title, list->columnWidth(column), headerMargin))
                    << title.toStdString();
                for (int row = 0; row < list->topLevelItemCount(); ++row) {
                    const QString text = list->topLevelItem(row)->text(column);
                    EXPECT_TRUE(fits(list->font(), text, list->columnWidth(column), itemMargin)) << text.toStdString();
                }
            }
        }
        // The expiry date is English in both languages.
        EXPECT_EQ(page.CertList()->topLevelItem(0)->text(2), "December 23, 2035");
        page.DestroyWindow();
    }
    // Cleared again so later tests do not start with the last language's cached texts.
    ResetLangTextCacheForTesting();
}

TEST_F(CredentialPagesTest, CacheSettingKeepsANumberAboveTheMaximumOut)
{
    // A default settings file, saved before the dialog runs.
    ASSERT_TRUE(ConfigData().Save());
    CCachSetting dialog;
    // With caching off, radio 1057 starts checked and edit 1066 starts disabled.
    dialog.m_maximum = 5;
    dialog.m_number = 5;
    dialog.m_allowCache = false;
    const int code = RunWith(dialog, [&] {
        EXPECT_TRUE(dialog.Item<QRadioButton>(1057)->isChecked());
        EXPECT_FALSE(dialog.Item<QLineEdit>(1066)->isEnabled());
        // Choosing 1059 enables the number field.
        dialog.Item<QRadioButton>(1059)->click();
        EXPECT_TRUE(dialog.Item<QLineEdit>(1066)->isEnabled());
        // 6 is above the maximum of 5: OK is refused with one box, and the dialog stays open.
        dialog.Item<QLineEdit>(1066)->setText("6");
        dialog.OnCommand(kestrum::ui::IDOK);
        EXPECT_TRUE(dialog.Window()->isVisible());
        // An empty field is accepted and read as 0, and caching is on because 1059 was chosen.
        dialog.Item<QLineEdit>(1066)->setText("");
        dialog.OnCommand(kestrum::ui::IDOK);
    });
    EXPECT_EQ(code, kestrum::ui::IDOK);
    EXPECT_EQ(dialog.m_number, 0);
    EXPECT_TRUE(dialog.m_allowCache);
    // The only box comes from the refused 6.
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], u"The number of signatures must not be greater than 5.");
}

TEST_F(CredentialPagesTest, ContactDialogChecksOnlyTheNewContactInStepZeroAndTheCodesInStepOne)
{
    ASSERT_TRUE(ConfigData().Save());
    {
        CChangeAuthInfo dialog;
        // Kind 1 at step 0 shows the current contact read-only in 1058 and hides 1051, under the
        // phone title.
        dialog.m_kind = 1;
        dialog.m_step = 0;
        dialog.m_firstText = u"+84901234567";
        const int code = RunWith(dialog, [&] {
            EXPECT_TRUE(dialog.Item<QLineEdit>(1058)->isReadOnly());
            EXPECT_FALSE(dialog.GetDlgItem(1051)->isVisible());
            EXPECT_EQ(dialog.GetWindowText(), u"Change authorization phone");
            // "12a" is refused with a box, and the new-contact field is cleared.
            dialog.Item<QLineEdit>(1060)->setText("12a");
            dialog.OnCommand(kestrum::ui::IDOK);
            EXPECT_EQ(dialog.GetDlgItemText(1060), u"");
            // Surrounding spaces are trimmed, and the number is accepted with end code 1.
            dialog.Item<QLineEdit>(1060)->setText("  0912345678 ");
            dialog.OnCommand(kestrum::ui::IDOK);
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(dialog.m_secondText, u"0912345678");
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts()[0], u"The phone number is not valid.");
    }
    {
        CChangeAuthInfo dialog;
        // At step 1, 1051 is visible and 1058 is editable; command 1051 ends the dialog with code
        // 2.
        dialog.m_kind = 0;
        dialog.m_step = 1;
        const int code = RunWith(dialog, [&] {
            EXPECT_TRUE(dialog.GetDlgItem(1051)->isVisible());
            EXPECT_FALSE(dialog.Item<QLineEdit>(1058)->isReadOnly());
            dialog.OnCommand(1051);
        });
        EXPECT_EQ(code, 2);
    }
}

}  // namespace
