// The input dialog (only 1 or 2), and the tree control's bitmap reader.
#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextKeys.h"
#include "platform/ui/UiThread.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/seams/MessageBoxRecorder.h"
#include "widgets/DirTreeCtrl.h"
#include "widgets/GetInputDlg.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

class InputDialogTest : public ::testing::Test {
protected:
    // Types `text` into the edit and presses OK, then ends the run with 9 when OK showed a
    // message (the dialog stayed open).
    int RunWith(CGetInputDlg& dialog, const QString& text)
    {
        // DoModal blocks until the dialog ends, so the typing and the click are queued on a
        // zero-delay timer instead. The timer fires inside the dialog's own loop, once the edit
        // and the OK button are live.
        QTimer::singleShot(0, [this, &dialog, text] {
            auto* edit = dialog.Item<QLineEdit>(1083);
            edit->clear();
            QTest::keyClicks(edit, text);
            // The box count taken before the click shows whether OK was refused. A refused entry
            // raises one message and leaves the dialog open, so this lambda must end the dialog
            // itself or DoModal never returns. The code 9 lets the tests tell that path from a
            // normal OK close.
            const size_t boxes = m_boxes.Count();
            QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
            if (m_boxes.Count() > boxes) {
                EXPECT_TRUE(dialog.Window()->isVisible());
                dialog.EndDialog(9);
            }
        });
        return dialog.DoModal();
    }

    TestInstallation m_installation;
    // Keeps every message box raised during a test. RunWith compares its count before and after
    // the click, and the tests read the recorded text, caption and style.
    MessageBoxRecorder m_boxes;
};

TEST_F(InputDialogTest, AcceptsOneOrTwo)
{
    for (int value : {1, 2}) {
        CGetInputDlg dialog;
        // Presetting 2 covers both cases. For 1 it shows that the typed text replaced the preset.
        // For 2 it shows that an accepted entry keeps the value.
        dialog.m_value = 2;
        EXPECT_EQ(RunWith(dialog, QString::number(value)), kestrum::ui::IDOK);
        EXPECT_EQ(dialog.m_value, value);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(InputDialogTest, RefusesOtherNumbersAndKeepsTheDialogOpen)
{
    for (const char* text : {"3", "", "0", "12"}) {
        // Cleared for each entry, so the single-box assertion counts only the message raised by
        // this entry.
        m_boxes.Clear();
        CGetInputDlg dialog;
        EXPECT_EQ(RunWith(dialog, text), 9) << text;
        ASSERT_EQ(m_boxes.Count(), 1u) << text;
        EXPECT_EQ(m_boxes.Boxes()[0].text, GetLangText(1033, kErrorEnterOneOrTwo));
        EXPECT_EQ(m_boxes.Boxes()[0].caption, GetLangText(1033, kCaptionError));
        EXPECT_EQ(m_boxes.Boxes()[0].style & MB_ICONMASK, MB_ICONERROR);
        // Even a refused entry leaves its leading number in m_value: "12" gives 12, while "" and
        // "0" both give 0.
        EXPECT_EQ(dialog.m_value, LeadingNumber(QString(text).toStdU16String()));
    }
}

TEST_F(InputDialogTest, ShowsTheTextsAndTheValue)
{
    CGetInputDlg dialog;
    dialog.m_value = 2;
    dialog.m_title = u"Mức bộ nhớ đệm";
    QString title, prompt, value, ok;
    // Reads the texts while the modal loop runs and the window is shown, then cancels so that
    // DoModal returns IDCANCEL.
    QTimer::singleShot(0, [&] {
        title = dialog.Window()->windowTitle();
        prompt = QString::fromStdU16String(dialog.GetDlgItemText(1082));
        value = dialog.Item<QLineEdit>(1083)->text();
        ok = QString::fromStdU16String(dialog.GetDlgItemText(kestrum::ui::IDOK));
        // The edit takes digits only.
        QTest::keyClicks(dialog.GetDlgItem(1083), "a-");
        EXPECT_EQ(dialog.Item<QLineEdit>(1083)->text(), "2");
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), kestrum::ui::IDCANCEL);
    EXPECT_EQ(title, QString::fromUtf8("Mức bộ nhớ đệm"));
    EXPECT_EQ(prompt, QString::fromStdU16String(GetLangText(1033, kLabelScal)));
    EXPECT_EQ(ok, QString::fromStdU16String(GetLangText(1033, kButtonOk)));
    EXPECT_EQ(value, "2");
}

TEST(LeadingNumberTest, ReadsTheLeadingDigits)
{
    EXPECT_EQ(LeadingNumber(u"2"), 2);
    EXPECT_EQ(LeadingNumber(u"12abc"), 12);
    EXPECT_EQ(LeadingNumber(u""), 0);
    EXPECT_EQ(LeadingNumber(u"x1"), 0);
    // A run of digits beyond the int range is clamped to INT_MAX rather than wrapping.
    EXPECT_EQ(LeadingNumber(u"99999999999999"), INT_MAX);
}

// A 256-colour bitmap of width x height, pixel (x, y) = colour index (x + y) % 256.
std::string MakeBmp(int width, int height, int headerSize = 40, const char* magic = "BM")
{
    std::string out;
    // Writes v little-endian, low byte first, over `bytes` bytes, which is how BMP header fields
    // are laid out.
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // Each pixel row is padded to a multiple of 4 bytes: width 5 gives a stride of 8, width 3
    // gives 4.
    const int stride = (width + 3) / 4 * 4;
    out += magic;
    // The file size is the 14-byte file header, the 40-byte info header, the 256 four-byte palette
    // entries and the pixel rows. For 5x3 that is 14 + 40 + 1024 + 8 * 3 = 1102.
    put(14 + 40 + 1024 + stride * height, 4);
    put(0, 4);
    put(14 + 40 + 1024, 4);
    // Only the recorded header size changes with headerSize; the fields after it keep the 40-byte
    // layout, so a value of 12 tests that the reader refuses by the size field alone.
    put(headerSize, 4);
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(8, 2);
    // The six zero fields are compression, image size, the two resolutions, colours used and
    // colours important.
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    for (int i = 0; i < 256; ++i)
        put(static_cast<std::uint32_t>(i) << 8, 4);  // green ramp
    // A positive height means the rows are stored bottom-up. The file therefore lists row height-1
    // first, while each pixel still holds (x + row) % 256 for its own row.
    for (int row = height - 1; row >= 0; --row) {    // bottom row first
        for (int x = 0; x < stride; ++x)
            out.push_back(static_cast<char>(x < width ? (x + row) % 256 : 0));
    }
    return out;
}

TEST(DIBitmapTest, ReadsA256ColourBitmap)
{
    std::istringstream in(MakeBmp(5, 3));
    CDIBitmap dib;
    ASSERT_TRUE(dib.Read(in));
    EXPECT_EQ(dib.Width(), 5);
    EXPECT_EQ(dib.Height(), 3);
    EXPECT_EQ(dib.ColorTable().size(), 256u);
    const QImage image = dib.ToImage();
    // Pixel (4, 2) has index 6, so it is green 6. Pixel (0, 0) has index 0, which is black.
    EXPECT_EQ(image.pixel(4, 2), qRgb(0, 6, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    const CBmpPalette palette(&dib);
    EXPECT_EQ(palette.Entries().at(7), qRgb(0, 7, 0));
}

TEST(DIBitmapTest, RefusesOtherFiles)
{
    CDIBitmap dib;
    // Three failures in turn: a wrong magic, a 12-byte header size, and a file cut 4 bytes short
    // inside the pixel rows.
    std::istringstream notBmp(MakeBmp(5, 3, 40, "XY"));
    EXPECT_FALSE(dib.Read(notBmp));
    std::istringstream os2(MakeBmp(5, 3, 12));
    EXPECT_FALSE(dib.Read(os2));
    std::string cut = MakeBmp(5, 3);
    cut.resize(cut.size() - 4);
    std::istringstream shortFile(cut);
    EXPECT_FALSE(dib.Read(shortFile));
    // After the last refused read, the bitmap reports a width of 0.
    EXPECT_EQ(dib.Width(), 0);
}

TEST(DirTreeCtrlTest, PaintsLikeAPlainTreeOrOverItsPicture)
{
    CDirTreeCtrl tree;
    tree.resize(120, 120);
    auto* root = new QTreeWidgetItem(&tree, QStringList{"Cài đặt"});
    new QTreeWidgetItem(root, QStringList{"Tài khoản"});
    tree.expandAll();
    tree.show();
    const QColor base = tree.palette().color(QPalette::Base);
    // The point (100, 100) lies below the two rows, so without a picture it shows the palette's
    // base colour. With the 8x8 picture set, the viewport shows the picture's colour at that same
    // point.
    EXPECT_EQ(QColor(tree.grab().toImage().pixel(100, 100)), base);
    QPixmap picture(8, 8);
    picture.fill(QColor(10, 200, 30));
    tree.SetBackgroundImage(picture);
    EXPECT_EQ(QColor(tree.viewport()->grab().toImage().pixel(100, 100)), QColor(10, 200, 30));
}

}  // namespace
