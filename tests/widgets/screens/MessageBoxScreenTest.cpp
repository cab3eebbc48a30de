// The message box measures its text with no width limit: a line breaks only where the text has a
// line break, unless it is wider than the screen the box is on, which it then wraps inside.
#include "widgets/CPPMessageBoxTemplate.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

PPMessageBoxParams Params(std::u16string text, QWidget* owner = nullptr)
{
    PPMessageBoxParams p;
    p.lpszCaption = u"Caption";
    p.lpszText = std::move(text);
    p.dwStyle = MB_OK | MB_ICONERROR;
    p.hParentWnd = owner;
    return p;
}

// A line of `characters` characters, words of four letters and a blank.
std::u16string Line(int characters)
{
    std::u16string line;
    while (static_cast<int>(line.size()) < characters)
        line += u"word ";
    line.resize(static_cast<std::size_t>(characters));
    return line;
}

bool AnyWrapped(CPPMessageBoxTemplate& box)
{
    const auto& lines = box.MessageDrawer().GetLines();
    return std::any_of(lines.begin(), lines.end(), [](const HtmlLineRecord& line) { return line.bWrappedLine; });
}

QScreen* ScreenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

TEST(MessageBoxOnAScreen, TheDesktopIsTheOneOfScreensJson)
{
    ASSERT_NE(ScreenNamed(QStringLiteral("primary")), nullptr);
    ASSERT_NE(ScreenNamed(QStringLiteral("side")), nullptr);
    EXPECT_EQ(QGuiApplication::primaryScreen()->availableGeometry().width(), 1920);
}

// One line of 200 characters on the 1920-pixel screen: one line beside the icon, unwrapped.
TEST(MessageBoxOnAScreen, A200CharacterLineIsDrawnAsOneLine)
{
    CPPMessageBoxTemplate box(Params(Line(200)));
    EXPECT_EQ(box.MessageDrawer().GetLines().size(), 2u);  // the icon's line and the text's line
    EXPECT_FALSE(AnyWrapped(box));
    EXPECT_GT(box.width(), 1000);
    EXPECT_LE(box.width(), 1920);
}

// A line wider than the screen wraps at the width of the screen the box is on: the primary one
// without an owner, the owner's with one.
TEST(MessageBoxOnAScreen, ALineWiderThanTheScreenWrapsInsideIt)
{
    QWidget owner;
    QScreen* side = ScreenNamed(QStringLiteral("side"));
    ASSERT_NE(side, nullptr);
    owner.setGeometry(QRect(side->geometry().center() - QPoint(200, 150), QSize(400, 300)));
    struct Case {
        QWidget* owner;
        int screenWidth;
    };
    for (const Case& c : {Case{nullptr, 1920}, Case{&owner, 1024}}) {
        SCOPED_TRACE(c.screenWidth);
        CPPMessageBoxTemplate box(Params(Line(400), c.owner));
        EXPECT_TRUE(AnyWrapped(box));
        EXPECT_GT(box.MessageDrawer().GetLines().size(), 2u);
        EXPECT_LE(box.width(), c.screenWidth);
        EXPECT_GT(box.width(), c.screenWidth * 3 / 4);  // wrapped at the screen, not narrower
    }
}

}  // namespace
