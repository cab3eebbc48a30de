#include "core/AppMessageBox.h"
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "credentials/pages/CachSetting.h"
#include "credentials/pages/ChangeAuthInfo.h"
#include "credentials/pages/ListCertView.h"
#include "tests/support/installation/TestInstallation.h"
#include "tests/support/pki/TestPki.h"
#include "tests/support/qtapp/QtAppEnvironment.h"

#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <mutex>

namespace {

class CredentialPagesTest : public ::testing::Test {
protected:
    CredentialPagesTest()
    {
        previous_ = InstallMessageBoxPresenter([this](const MessageBoxRequest& request) {
            std::lock_guard lock(mutex_);
            boxes_.push_back(request.text);
            return IDOK;
        });
    }
    ~CredentialPagesTest() override { InstallMessageBoxPresenter(previous_); }

    std::vector<std::u16string> Boxes()
    {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

    // Runs the dialog modally; `act` runs once it shows and ends it.
    static int RunWith(kestrum::ui::CDialog& dialog, std::function<void()> act)
    {
        QTimer::singleShot(0, [act = std::move(act)] {
            kestrum::test::ProcessEventsFor(20);
            act();
        });
        return dialog.DoModal();
    }

    TestInstallation installation_;
    std::mutex mutex_;
    std::vector<std::u16string> boxes_;
    MessageBoxPresenter previous_;
};

TEST_F(CredentialPagesTest, RowsShowTheEntriesWhoseCertificatesDecodeAndKeepTheirEntry)
{
    TestPki pki;
    ConfigData settings;
    CertStorageEntry broken;
    broken.derEncode = u"not a certificate";
    CertStorageEntry good;
    good.derEncode = Utf8ToWide(TestCertificateText(pki.endEntity.get()));
    good.authMode = u"EXPLICIT";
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
    EXPECT_EQ(page.EntryOfRow(0), 1);

    QTreeWidget* detail = page.DetailList();
    ASSERT_EQ(detail->topLevelItemCount(), 11);
    EXPECT_EQ(detail->topLevelItem(4)->text(1), "Unlimited");
    EXPECT_EQ(detail->topLevelItem(5)->text(1), "Unlimited");
    EXPECT_EQ(detail->topLevelItem(10)->text(0), "Authorization phone");
    EXPECT_EQ(detail->topLevelItem(10)->text(1), "+84901234567");

    const int height = list->height();
    page.OnToggleDetail();
    EXPECT_EQ(list->height(), height * 2);
    EXPECT_FALSE(detail->isVisible());
    page.OnToggleDetail();
    EXPECT_EQ(list->height(), height);
    EXPECT_EQ(page.GetDlgItemText(CListCertView::kToggleDetail), u"Hide details");
    page.DestroyWindow();
}

TEST_F(CredentialPagesTest, CacheSettingKeepsANumberAboveTheMaximumOut)
{
    ASSERT_TRUE(ConfigData().Save());
    CCachSetting dialog;
    dialog.m_maximum = 5;
    dialog.m_number = 5;
    dialog.m_allowCache = false;
    const int code = RunWith(dialog, [&] {
        EXPECT_TRUE(dialog.Item<QRadioButton>(1057)->isChecked());
        EXPECT_FALSE(dialog.Item<QLineEdit>(1066)->isEnabled());
        dialog.Item<QRadioButton>(1059)->click();
        EXPECT_TRUE(dialog.Item<QLineEdit>(1066)->isEnabled());
        dialog.Item<QLineEdit>(1066)->setText("6");
        dialog.OnCommand(kestrum::ui::IDOK);
        EXPECT_TRUE(dialog.Window()->isVisible());
        dialog.Item<QLineEdit>(1066)->setText("");
        dialog.OnCommand(kestrum::ui::IDOK);
    });
    EXPECT_EQ(code, kestrum::ui::IDOK);
    EXPECT_EQ(dialog.m_number, 0);
    EXPECT_TRUE(dialog.m_allowCache);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], u"The number of signatures must not be greater than 5.");
}

TEST_F(CredentialPagesTest, ContactDialogChecksOnlyTheNewContactInStepZeroAndTheCodesInStepOne)
{
    ASSERT_TRUE(ConfigData().Save());
    {
        CChangeAuthInfo dialog;
        dialog.m_kind = 1;
        dialog.m_step = 0;
        dialog.m_firstText = u"+84901234567";
        const int code = RunWith(dialog, [&] {
            EXPECT_TRUE(dialog.Item<QLineEdit>(1058)->isReadOnly());
            EXPECT_FALSE(dialog.GetDlgItem(1051)->isVisible());
            EXPECT_EQ(dialog.GetWindowText(), u"Change authorization phone");
            dialog.Item<QLineEdit>(1060)->setText("12a");
            dialog.OnCommand(kestrum::ui::IDOK);
            EXPECT_EQ(dialog.GetDlgItemText(1060), u"");
            dialog.Item<QLineEdit>(1060)->setText("  0912345678 ");
            dialog.OnCommand(kestrum::ui::IDOK);
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(dialog.m_secondText, u"0912345678");
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], u"The phone number is not valid.");
    }
    {
        CChangeAuthInfo dialog;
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
