// The fair floor of the start-up benchmarks: a bare Qt Widgets program that shows one dialog
// with the login dialog's kinds of controls and text: a heading, a group box, four labels, two
// line edits, two drop-down lists, a link label, OK and Cancel, a button with a picture, a
// window icon, the Fusion style and the login dialog's fonts. It draws text, so it pays what
// any program with text pays (fontconfig, the font files, shaping), and nothing of the program's
// own start (settings, pages, tray).
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleFactory>

namespace {

QFont Font(int points, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize((points * 96 + 36) / 72);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

QPixmap Picture(int size, QColor colour)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(130), 1.2));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    return pixmap;
}

// A control at a place given in dialog units of `units` (x: a quarter, y: an eighth of the
// font's average character cell), as templates place them.
template <class T>
T* Place(T* widget, const QSize& units, int x, int y, int width, int height, const QFont& font)
{
    widget->setGeometry(x * units.width() / 4, y * units.height() / 8, width * units.width() / 4,
                        height * units.height() / 8);
    widget->setFont(font);
    return widget;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dialog_130"));
    dialog.setWindowTitle(QStringLiteral("KestrumManager"));
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(Picture(size, QColor(0x1f, 0x5f, 0xa8)));
    dialog.setWindowIcon(icon);

    const QFont dialogFont = Font(8, false);
    const QFontMetrics metrics(dialogFont);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const QSize units((letters / 26 + 1) / 2, metrics.height());
    dialog.setFont(dialogFont);
    dialog.setFixedSize(309 * units.width() / 4, 200 * units.height() / 8);

    const QFont regular = Font(10, false);
    Place(new QLabel(QStringLiteral("Sign in to the signing service"), &dialog), units, 18, 6, 273, 24, Font(12, true));
    Place(new QGroupBox(QStringLiteral("Sign-in"), &dialog), units, 18, 33, 273, 129, Font(11, true));
    Place(new QLabel(QStringLiteral("Language"), &dialog), units, 29, 53, 78, 10, regular)
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* language = Place(new QComboBox(&dialog), units, 113, 51, 168, 14, regular);
    language->addItems({QStringLiteral("English"), QStringLiteral("Tiếng Việt")});
    Place(new QLabel(QStringLiteral("User type"), &dialog), units, 29, 76, 78, 10, regular)
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* types = Place(new QComboBox(&dialog), units, 113, 74, 168, 14, regular);
    types->addItems({QStringLiteral("User name"), QStringLiteral("Personal ID number"), QStringLiteral("Passport"),
                     QStringLiteral("Citizen identity card"), QStringLiteral("Budget code"),
                     QStringLiteral("Tax code")});
    Place(new QLabel(QStringLiteral("User name"), &dialog), units, 29, 99, 78, 10, regular)
        ->setAlignment(Qt::AlignRight);
    Place(new QLineEdit(&dialog), units, 113, 97, 168, 14, regular);
    Place(new QLabel(QStringLiteral("Password"), &dialog), units, 29, 124, 78, 10, regular)
        ->setAlignment(Qt::AlignRight);
    Place(new QLineEdit(&dialog), units, 113, 122, 168, 14, regular)->setEchoMode(QLineEdit::Password);
    QFont link = regular;
    link.setUnderline(true);
    auto* forgot = Place(new QLabel(QStringLiteral("Forgot password?"), &dialog), units, 113, 140, 168, 10, link);
    forgot->setCursor(Qt::PointingHandCursor);
    forgot->setToolTip(QStringLiteral("Reset the password"));
    QFont buttons = regular;
    buttons.setBold(true);
    auto* ok = Place(new QPushButton(QStringLiteral("OK"), &dialog), units, 159, 172, 62, 20, buttons);
    ok->setDefault(true);
    Place(new QPushButton(QStringLiteral("Cancel"), &dialog), units, 229, 172, 62, 20, buttons);
    auto* settings = Place(new QPushButton(&dialog), units, 18, 172, 20, 20, regular);
    settings->setIcon(QIcon(Picture(16, QColor(0xf2, 0xa9, 0x1d))));
    settings->setIconSize(QSize(16, 16));
    dialog.show();
    return app.exec();
}
