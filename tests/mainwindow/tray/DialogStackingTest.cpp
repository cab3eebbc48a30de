// Modal windows over the main window on a desktop with a window manager (run by
// with-tray-display, under jwm): the user clicks into them through the X server, as with the
// mouse, and each stays above the window it was opened from and keeps taking the clicks.
#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "mainwindow/KestrumManagerDlg.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/Wnd.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/settings/LocalServiceSettings.h"
#include "tests/support/wait/Eventually.h"
#include "widgets/CPPMessageBox.h"
#include "widgets/CPPMessageBoxTemplate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kLoginTemplate = 130;
constexpr int kResetTemplate = 1052;
constexpr int kUserId = 1005;
constexpr int kForgotLinkId = 1008;

// The widgets that received a click of the left button, in order.
class PressLog : public QObject {
public:
    PressLog() { qApp->installEventFilter(this); }
    ~PressLog() override { qApp->removeEventFilter(this); }
    // How many clicks `widget` or its children got.
    long Clicks(const QWidget* widget) const
    {
        return widget == nullptr
                   ? 0
                   : std::count_if(m_pressed.begin(), m_pressed.end(), [widget](const QPointer<QWidget>& w) {
                         return w != nullptr && (w == widget || widget->isAncestorOf(w));
                     });
    }
    bool Pressed(const QWidget* widget) const { return Clicks(widget) > 0; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && receiver->isWidgetType())
            m_pressed.push_back(static_cast<QWidget*>(receiver));
        return false;
    }

private:
    std::vector<QPointer<QWidget>> m_pressed;
};

// What xdotool printed, or nothing when it failed or had not ended within the limit of every wait.
std::optional<QString> Xdotool(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kestrum::test::kWaitLimit);
    if (!xdotool.waitForFinished(static_cast<int>(limit.count())) || xdotool.exitStatus() != QProcess::NormalExit
        || xdotool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLatin1(xdotool.readAllStandardOutput());
}

// A left click at a point of the screen, through the X server as the mouse gives it.
bool ClickAt(QPoint global)
{
    return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                    QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

// A point of `window` that `other` does not cover, in screen coordinates.
QPoint PointOutside(QWidget* window, QWidget* other)
{
    const QRect inner = window->rect().adjusted(8, 8, -8, -8);
    for (const QPoint corner : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()}) {
        const QPoint global = window->mapToGlobal(corner);
        if (!other->frameGeometry().contains(global))
            return global;
    }
    return window->mapToGlobal(inner.topLeft());
}

// Clicks into `widget`, at its middle unless `at` says where.
bool ClickInto(QWidget* widget, std::optional<QPoint> at = std::nullopt)
{
    return widget != nullptr && ClickAt(widget->mapToGlobal(at ? *at : widget->rect().center()));
}

// The client window the pointer is over, as the X server finds it through the stacked windows.
WId WindowUnderPointer()
{
    const auto location = Xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    for (const QString& line : location.value_or(QString()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("WINDOW=")))
            return line.mid(7).toULongLong();
    return 0;
}

// Whether `upper`, just clicked into, is the window on top where the pointer is, a place that
// `lower` covers too.
bool StackedAbove(QWidget* upper, QWidget* lower)
{
    return lower->window()->frameGeometry().contains(QCursor::pos())
           && WindowUnderPointer() == upper->window()->winId();
}

QDialog* ShownDialog(int templateId)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == QStringLiteral("dialog_%1").arg(templateId))
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

CPPMessageBoxTemplate* ShownMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<CPPMessageBoxTemplate*>(widget); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

bool Exposed(QWidget* window)
{
    return window != nullptr && window->windowHandle() != nullptr && window->windowHandle()->isExposed();
}

QWidget* Control(QWidget* dialog, int id)
{
    for (QWidget* child : dialog->findChildren<QWidget*>())
        if (child->property("ctrlId").toInt() == id)
            return child;
    return nullptr;
}

QAbstractButton* BoxButton(CPPMessageBoxTemplate* box, int id)
{
    for (const auto& button : box->Buttons())
        if (button.id == id)
            return button.widget;
    return nullptr;
}

// A point of the box's message area, clear of its buttons.
QPoint MessageArea(CPPMessageBoxTemplate* box)
{
    int top = box->height();
    for (const auto& button : box->Buttons())
        top = std::min(top, button.widget->geometry().top());
    return {box->width() / 2, top / 2};
}

// The forgotten-password flow of the login dialog over the main window: its question, the
// notice that the code was sent, the reset dialog and the box refusing its empty entry, each
// clicked into, and each then still taking the clicks that close it. The steps run from a
// timer, as each window's modal loop runs the next one inside it; a step that does not come
// about within the limit ends the run.
TEST(DialogStackingTest, AClickedModalWindowStaysAboveTheWindowItWasOpenedFrom)
{
    TestInstallation installation;
    kestrum::test::LocalService service;
    ConfigData settings = LocalServiceSettings(service);
    settings.cache.requireLogin = true;  // the first display opens the login dialog
    ASSERT_TRUE(settings.Save());
    const MessageBoxPresenter previous = InstallMessageBoxPresenter({});
    InstallCPPMessageBoxPresenter();  // the program's own boxes
    PressLog presses;

    enum Stage {
        Login,
        Question,
        QuestionClicked,
        Notice,
        Reset,
        ResetClicked,
        ResetClickedAgain,
        ResetFocused,
        Refusal,
        RefusalClicked,
        RefusalClosing,
        ResetClosing,
        Done
    };
    Stage stage = Login;
    bool questionAbove = false, resetAbove = false, resetStaysAbove = false, refusalAbove = false, timedOut = false;
    long fieldClicks = 0;
    QPointer<QDialog> login, reset;
    QPointer<CPPMessageBoxTemplate> question, notice, refusal;
    QLineEdit* field = nullptr;
    Stage awaited = stage;
    kestrum::test::WaitDeadline deadline;  // of the step awaited

    CKestrumManagerDlg dialog;
    kestrum::ui::SetMainWnd(&dialog);
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (stage != awaited) {
            awaited = stage;
            deadline = kestrum::test::WaitDeadline();
        }
        if (deadline.Passed())
            timedOut = true;
        if (timedOut || stage == Done) {
            driver.stop();
            kestrum::ui::PostQuitMessage(0);  // ends the login dialog and whatever is left
            return;
        }
        switch (stage) {
        case Login:
            if (!Exposed(login = ShownDialog(kLoginTemplate)))
                return;
            static_cast<QLineEdit*>(Control(login, kUserId))->setText(QStringLiteral("an.nguyen"));
            if (ClickInto(Control(login, kForgotLinkId)))
                stage = Question;
            return;
        case Question:
            if (!Exposed(question = ShownMessageBox()))
                return;
            if (ClickInto(question, MessageArea(question)))
                stage = QuestionClicked;
            return;
        case QuestionClicked:
            if (!presses.Pressed(question))
                return;
            questionAbove = StackedAbove(question, login);
            if (ClickInto(BoxButton(question, IDYES)))
                stage = Notice;
            return;
        case Notice:
            // The service sent the code: its notice, then the reset dialog.
            if (!question.isNull() || !Exposed(notice = ShownMessageBox()))
                return;
            if (ClickInto(BoxButton(notice, IDOK)))
                stage = Reset;
            return;
        case Reset:
            if (!Exposed(reset = ShownDialog(kResetTemplate)))
                return;
            field = reset->findChild<QLineEdit*>();
            if (ClickInto(field))
                stage = ResetClicked;
            return;
        case ResetClicked:
            // A click on the login dialog beside it (blocked, so it takes no input) leaves the reset
            // dialog on top, where the next click into it goes.
            if (!presses.Pressed(field))
                return;
            resetAbove = StackedAbove(reset, login);
            fieldClicks = presses.Clicks(field);
            if (ClickAt(PointOutside(login, reset)) && ClickInto(field))
                stage = ResetClickedAgain;
            return;
        case ResetClickedAgain:
            if (presses.Clicks(field) == fieldClicks)
                return;
            resetStaysAbove = StackedAbove(reset, login);
            stage = ResetFocused;
            return;
        case ResetFocused:
            // The click reached the field; OK with nothing entered is refused with a box over it.
            if (!field->hasFocus())
                return;
            if (ClickInto(Control(reset, kestrum::ui::IDOK)))
                stage = Refusal;
            return;
        case Refusal:
            if (!Exposed(refusal = ShownMessageBox()))
                return;
            if (ClickInto(refusal, MessageArea(refusal)))
                stage = RefusalClicked;
            return;
        case RefusalClicked:
            if (!presses.Pressed(refusal))
                return;
            refusalAbove = StackedAbove(refusal, reset);
            if (ClickInto(BoxButton(refusal, IDOK)))
                stage = RefusalClosing;
            return;
        case RefusalClosing:
            if (!refusal.isNull() && refusal->isVisible())
                return;
            if (ClickInto(Control(reset, kestrum::ui::IDCANCEL)))
                stage = ResetClosing;
            return;
        case ResetClosing:
            if (!reset.isNull() && reset->isVisible())
                return;
            stage = Done;
            return;
        case Done: return;
        }
    });
    driver.start();
    dialog.DoModal();
    driver.stop();
    kestrum::ui::SetMainWnd(nullptr);
    kestrum::ui::ResetQuitForTesting();
    InstallMessageBoxPresenter(previous);

    EXPECT_TRUE(questionAbove) << "the question went below the login dialog";
    EXPECT_TRUE(resetAbove) << "the reset dialog went below the login dialog";
    EXPECT_TRUE(resetStaysAbove) << "a click on the login dialog buried the reset dialog";
    EXPECT_TRUE(refusalAbove) << "the box went below the reset dialog";
    EXPECT_FALSE(timedOut) << "stopped before step " << stage << "\n" << installation.LogText();
}

}  // namespace
