// Modal windows over the main window on a desktop with a window manager (run by
// with-tray-display, under jwm): the user clicks into them through the X server, as with the
// mouse, and each stays above the window it was opened from and keeps taking the clicks; a box
// that a choice in a drop-down list opens takes the keys typed through the X server, with the list
// closed, and as a Yes/No box ignores Escape and the window manager's close. What a box shows is
// on the screen once it is up, read back from the X server.
#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "mainwindow/KestrumManagerDlg.h"
#include "platform/ui/QtDrawSurface.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/Wnd.h"
#include "signin/CLogin.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/settings/LocalServiceSettings.h"
#include "tests/support/wait/Eventually.h"
#include "widgets/CPPMessageBox.h"
#include "widgets/CPPMessageBoxTemplate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kLoginTemplate = 130;
constexpr int kResetTemplate = 1052;
constexpr int kUserId = 1005;
constexpr int kForgotLinkId = 1008;
constexpr int kLanguageId = 1048;
constexpr int kLanguageLabelId = 1063;

// Drives a modal loop from a timer, step by step as a user goes: every 50 ms `step` runs and may
// move `stage` on. Once `stage` is `done`, or one stage has lasted the limit of every wait, the
// driver stops and `finish` ends what is still open.
template <typename Stage>
class StepDriver {
public:
    StepDriver(const Stage& stage, Stage done, std::function<void()> step, std::function<void()> finish)
        : m_awaited(stage)
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this, &stage, done, step = std::move(step), finish = std::move(finish)] {
                             if (stage != m_awaited) {
                                 m_awaited = stage;
                                 m_deadline = kestrum::test::WaitDeadline();
                             }
                             if (m_deadline.Passed())
                                 m_timedOut = true;
                             if (m_timedOut || stage == done) {
                                 m_timer.stop();
                                 finish();
                                 return;
                             }
                             step();
                         });
        m_timer.start();
    }
    // Whether a stage lasted the limit of every wait.
    bool TimedOut() const { return m_timedOut; }

private:
    QTimer m_timer;
    Stage m_awaited;
    kestrum::test::WaitDeadline m_deadline;  // of the stage awaited
    bool m_timedOut = false;
};

// The widgets that received an event of one kind, in order.
class EventLog : public QObject {
public:
    explicit EventLog(std::function<bool(const QEvent*)> kind) : m_kind(std::move(kind))
    {
        qApp->installEventFilter(this);
    }
    ~EventLog() override { qApp->removeEventFilter(this); }
    // How many of them `widget` or its children got.
    long Count(const QWidget* widget) const
    {
        return widget == nullptr
                   ? 0
                   : std::count_if(m_received.begin(), m_received.end(), [widget](const QPointer<QWidget>& w) {
                         return w != nullptr && (w == widget || widget->isAncestorOf(w));
                     });
    }
    bool Received(const QWidget* widget) const { return Count(widget) > 0; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (receiver->isWidgetType() && m_kind(event))
            m_received.push_back(static_cast<QWidget*>(receiver));
        return false;
    }

private:
    std::function<bool(const QEvent*)> m_kind;
    std::vector<QPointer<QWidget>> m_received;
};

bool IsClick(const QEvent* event)
{
    return event->type() == QEvent::MouseButtonRelease;
}

// What an X client program (xdotool, xprop) printed, or nothing when it failed or had not ended
// within the limit of every wait.
std::optional<QString> XTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kestrum::test::kWaitLimit);
    if (!tool.waitForFinished(static_cast<int>(limit.count())) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLatin1(tool.readAllStandardOutput());
}

// A left click at a point of the screen, through the X server as the mouse gives it.
bool ClickAt(QPoint global)
{
    return XTool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                  QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

// Keys typed through the X server, into the window that has the keyboard (xdotool's names).
bool Type(const QStringList& keys)
{
    return XTool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys).has_value();
}

// What the window manager sends when the close box of `window`'s frame is clicked: WM_DELETE_WINDOW,
// through the X server.
bool SendCloseBox(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || window == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    const auto atom = [connection](std::string_view name) {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    if (message.type == XCB_ATOM_NONE || message.data.data32[0] == XCB_ATOM_NONE)
        return false;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    return xcb_flush(connection) > 0;
}

// Whether the window manager is offered a close item for `window`: the functions of its Motif
// hints ("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = flags, functions, ..."), all without them; nothing
// when they could not be read.
std::optional<bool> CloseOffered(QWidget* window)
{
    const auto hints = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                                       QStringLiteral("_MOTIF_WM_HINTS")});
    if (!hints)
        return std::nullopt;
    const qsizetype equals = hints->indexOf(QLatin1Char('='));
    if (equals < 0)
        return true;  // no hints
    const QStringList fields = hints->mid(equals + 1).split(QLatin1Char(','));
    bool flagsRead = false, functionsRead = false;
    const unsigned flags = fields.value(0).trimmed().toUInt(&flagsRead, 0);
    const unsigned functions = fields.value(1).trimmed().toUInt(&functionsRead, 0);
    if (!flagsRead || !functionsRead)
        return std::nullopt;
    constexpr unsigned kFunctionsGiven = 0x1, kAllBut = 0x1, kClose = 0x20;
    if ((flags & kFunctionsGiven) == 0)
        return true;
    // With the first bit the functions named are those left out.
    return ((functions & kClose) != 0) != ((functions & kAllBut) != 0);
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
    const auto location =
        XTool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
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

// The pixels of a rectangle of the screen as the X server holds them: a copy of the root window's
// area, with the windows over it. (xwd's reading of the root leaves out a window that lies wholly
// inside another of the program's windows, and shows it black where the screen is not.)
QImage ScreenPixels(const QRect& global)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), global.width(), global.height())
        .toImage();
}

// What the screen shows of a box: how much of its client area has its background colour, and how
// many pixels of its message area are the dark grey ones of its text (the icon beside it has none).
struct BoxOnScreen {
    double backgroundShare = 0;
    int textPixels = 0;
};

BoxOnScreen ReadBoxOnScreen(CPPMessageBoxTemplate* box)
{
    const QImage pixels = ScreenPixels(QRect(box->mapToGlobal(QPoint(0, 0)), box->size()));
    const QRgb background = ToQColor(DefaultButtonFaceColour()).rgb();
    const QRect message = box->MessageRect();
    BoxOnScreen seen;
    long backgroundPixels = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = pixels.pixel(x, y);
            backgroundPixels += qRed(pixel) == qRed(background) && qGreen(pixel) == qGreen(background)
                                && qBlue(pixel) == qBlue(background);
            const bool grey = std::abs(qRed(pixel) - qGreen(pixel)) < 16 && std::abs(qGreen(pixel) - qBlue(pixel)) < 16;
            seen.textPixels += message.contains(x, y) && grey && qGray(pixel) < 96;
        }
    if (!pixels.isNull())
        seen.backgroundShare = static_cast<double>(backgroundPixels) / (pixels.width() * pixels.height());
    return seen;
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
    EventLog presses(IsClick);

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
    bool questionAbove = false, resetAbove = false, resetStaysAbove = false, refusalAbove = false;
    long fieldClicks = 0;
    QPointer<QDialog> login, reset;
    QPointer<CPPMessageBoxTemplate> question, notice, refusal;
    QLineEdit* field = nullptr;

    CKestrumManagerDlg dialog;
    kestrum::ui::SetMainWnd(&dialog);
    StepDriver driver(
        stage, Done,
        [&] {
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
                if (!presses.Received(question))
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
                if (!presses.Received(field))
                    return;
                resetAbove = StackedAbove(reset, login);
                fieldClicks = presses.Count(field);
                if (ClickAt(PointOutside(login, reset)) && ClickInto(field))
                    stage = ResetClickedAgain;
                return;
            case ResetClickedAgain:
                if (presses.Count(field) == fieldClicks)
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
                if (!presses.Received(refusal))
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
        },
        [&] {
            kestrum::ui::PostQuitMessage(0);  // ends the login dialog and whatever is left
        });
    dialog.DoModal();
    kestrum::ui::SetMainWnd(nullptr);
    kestrum::ui::ResetQuitForTesting();
    InstallMessageBoxPresenter(previous);

    EXPECT_TRUE(questionAbove) << "the question went below the login dialog";
    EXPECT_TRUE(resetAbove) << "the reset dialog went below the login dialog";
    EXPECT_TRUE(resetStaysAbove) << "a click on the login dialog buried the reset dialog";
    EXPECT_TRUE(refusalAbove) << "the box went below the reset dialog";
    EXPECT_FALSE(driver.TimedOut()) << "stopped before step " << stage << "\n" << installation.LogText();
}

// The language chosen from the keyboard on the login dialog: through its open list (Alt+Down,
// Down, Enter) and on the closed box (Down). The question about the restart then has the keyboard
// with the list closed, and is a Yes/No box as any other: Escape and the window manager's close
// leave it open, its close item greyed; a click on No keeps the language, Enter answers Yes, which
// saves the new one and ends the dialog for the restart.
TEST(DialogStackingTest, AQuestionAboutAChoiceFromTheKeyboardTakesTheKeyboardWithTheListClosed)
{
    TestInstallation installation;
    ConfigData settings;
    settings.langId = kLangEnglish;
    ASSERT_TRUE(settings.Save());
    const MessageBoxPresenter previous = InstallMessageBoxPresenter({});
    InstallCPPMessageBoxPresenter();
    QPointer<CPPMessageBoxTemplate> question;
    // What the question ignores, in turn: Escape, then the window manager's close. Each has reached
    // it once its event has (Escape's with the key's release), unless it ended the question.
    struct Ignored {
        std::function<bool()> send;
        EventLog reached;
    };
    Ignored ignored[] = {
        {[] { return Type({QStringLiteral("Escape")}); }, EventLog([](const QEvent* event) {
             return event->type() == QEvent::KeyRelease
                    && static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
         })},
        {[&question] { return SendCloseBox(question); },
         EventLog([](const QEvent* event) { return event->type() == QEvent::Close; })},
    };

    struct Round {
        const char* how;
        QStringList open;    // keys that open the list, none: the list stays closed
        QStringList choose;  // then the keys that choose
        QString key;         // the key that answers the question, none: a click on No
        int answer;          // what the question then answers
    };
    const Round rounds[] = {
        {"through the open list, answered with a click on No", {"alt+Down"}, {"Down", "Return"}, {}, IDNO},
        {"on the closed box, answered with a click on No", {}, {"Down"}, {}, IDNO},
        {"through the open list, answered with Enter", {"alt+Down"}, {"Down", "Return"}, "Return", IDYES},
    };
    struct Seen {
        bool asked = false, listOpenUnderQuestion = false, questionWithKeyboard = false;
        std::vector<bool> stayed;  // after each of what it ignores
        std::optional<bool> closeOffered;
        int answer = 0;                         // none while the question stays
        int chosenAfter = -1, savedAfter = -1;  // the list's choice and the saved language after a No
    };
    std::vector<Seen> seen(std::size(rounds));

    enum Stage {
        Focus,
        Focused,
        ListOpening,
        Question,
        Ignore,
        Ignoring,
        Answer,
        Answered,
        Done
    };
    Stage stage = Focus;
    size_t round = 0;
    QPointer<QDialog> window;
    QPointer<QComboBox> languages;
    size_t tried = 0;  // of what the question ignores
    const auto listOpen = [&] {
        return languages->view()->window()->isVisible() || QApplication::activePopupWidget() != nullptr;
    };

    CLogin login;
    StepDriver driver(
        stage, Done,
        [&] {
            const Round& r = rounds[round];
            Seen& now = seen[round];
            switch (stage) {
            case Focus:
                // The dialog gets the keyboard as the user gives it, with a click; the list the focus.
                if (!Exposed(window = ShownDialog(kLoginTemplate)))
                    return;
                languages = static_cast<QComboBox*>(Control(window, kLanguageId));
                if (!window->isActiveWindow() && !ClickInto(Control(window, kLanguageLabelId)))
                    return;
                stage = Focused;
                return;
            case Focused:
                if (!window->isActiveWindow())
                    return;
                languages->setFocus();
                if (!languages->hasFocus())
                    return;
                if (Type(r.open.isEmpty() ? r.choose : r.open))
                    stage = r.open.isEmpty() ? Question : ListOpening;
                return;
            case ListOpening:
                if (!listOpen())
                    return;
                if (Type(r.choose))
                    stage = Question;
                return;
            case Question:
                if (!Exposed(question = ShownMessageBox()))
                    return;
                if (!now.asked)
                    QObject::connect(question, &QDialog::finished, [&now](int answer) { now.answer = answer; });
                now.asked = true;
                now.listOpenUnderQuestion = now.listOpenUnderQuestion || listOpen();
                // The window manager gives the question the keyboard once it is up.
                if (!question->isActiveWindow())
                    return;
                now.questionWithKeyboard = true;
                now.closeOffered = CloseOffered(question);
                tried = 0;
                stage = Ignore;
                return;
            case Ignore:
                if (ignored[tried].send())
                    stage = Ignoring;
                return;
            case Ignoring:
                if (now.answer == 0 && !ignored[tried].reached.Received(question))
                    return;
                now.stayed.push_back(now.answer == 0);
                stage = now.answer != 0 ? Answered : ++tried < std::size(ignored) ? Ignore : Answer;
                return;
            case Answer:
                if (r.key.isEmpty() ? ClickInto(BoxButton(question, IDNO)) : Type({r.key}))
                    stage = Answered;
                return;
            case Answered: {
                if (now.answer == 0)
                    return;
                ConfigData saved;
                saved.LoadFromFile();
                now.savedAfter = saved.langId;
                now.chosenAfter = languages.isNull() ? -1 : languages->currentIndex();
                if (++round == std::size(rounds) || window.isNull() || !window->isVisible()) {
                    stage = Done;
                    return;
                }
                stage = Focus;
                return;
            }
            case Done: return;
            }
        },
        [&] {
            if (!window.isNull() && window->isVisible())
                login.EndDialog(kestrum::ui::IDCANCEL);
            if (!question.isNull())
                question->done(IDNO);
        });
    const int ended = login.DoModal();
    InstallMessageBoxPresenter(previous);

    for (size_t i = 0; i < std::size(rounds); ++i) {
        SCOPED_TRACE(rounds[i].how);
        EXPECT_TRUE(seen[i].asked) << "no question";
        EXPECT_FALSE(seen[i].listOpenUnderQuestion) << "the list stayed open under the question";
        EXPECT_TRUE(seen[i].asked && seen[i].questionWithKeyboard) << "the question did not get the keyboard";
        EXPECT_EQ(seen[i].closeOffered, std::optional<bool>(false)) << "the close item is not greyed";
        EXPECT_EQ(std::vector<bool>(std::size(ignored), true), seen[i].stayed)
            << "whether the question stayed after Escape, then after the close box";
        EXPECT_EQ(rounds[i].answer, seen[i].answer) << "0: the question stayed";
        if (rounds[i].answer == IDNO) {
            EXPECT_EQ(0, seen[i].chosenAfter) << "No takes the choice back";
            EXPECT_EQ(kLangEnglish, seen[i].savedAfter);
        }
    }
    EXPECT_EQ(CLogin::kLanguageChanged, ended);
    ConfigData saved;
    saved.LoadFromFile();
    EXPECT_EQ(kLangVietnamese, saved.langId);
    EXPECT_FALSE(driver.TimedOut()) << "stopped at round " << round << " before step " << stage << "\n"
                                    << installation.LogText();
}

// The box that refuses an empty user name, opened from the login dialog and lying wholly inside it,
// shows on the screen what it paints once it is up: its background over most of it and the text of
// its message, not a black client area.
TEST(DialogStackingTest, ABoxIsOnTheScreenAsItPaintsItself)
{
    TestInstallation installation;
    ConfigData settings;
    settings.langId = kLangEnglish;
    ASSERT_TRUE(settings.Save());
    const MessageBoxPresenter previous = InstallMessageBoxPresenter({});
    InstallCPPMessageBoxPresenter();

    enum Stage {
        Login,
        Box,
        Done
    };
    Stage stage = Login;
    bool boxShown = false;
    BoxOnScreen seen;
    QPointer<QDialog> window;
    QPointer<CPPMessageBoxTemplate> box;

    CLogin login;
    StepDriver driver(
        stage, Done,
        [&] {
            switch (stage) {
            case Login:
                // Sign in with the user name empty, clicked as the user does.
                if (!Exposed(window = ShownDialog(kLoginTemplate)))
                    return;
                if (ClickInto(Control(window, kestrum::ui::IDOK)))
                    stage = Box;
                return;
            case Box:
                if (!Exposed(box = ShownMessageBox()))
                    return;
                boxShown = true;
                seen = ReadBoxOnScreen(box);
                if (seen.backgroundShare > 0.5 && seen.textPixels >= 20)
                    stage = Done;
                return;
            case Done: return;
            }
        },
        [&] {
            if (!window.isNull() && window->isVisible())
                login.EndDialog(kestrum::ui::IDCANCEL);
            if (!box.isNull())
                box->done(IDOK);
        });
    login.DoModal();
    InstallMessageBoxPresenter(previous);

    EXPECT_TRUE(boxShown) << "no box";
    EXPECT_GT(seen.backgroundShare, 0.5) << "the box's background is missing on the screen";
    EXPECT_GE(seen.textPixels, 20) << "the box's message is missing on the screen (dark pixels of its text)";
    EXPECT_FALSE(driver.TimedOut()) << "stopped before step " << stage << "\n" << installation.LogText();
}

}  // namespace
