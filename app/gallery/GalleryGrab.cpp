// The pictures the gallery takes of dialogs: a window with a caption bar drawn above it, and a
// dialog during its modal run.
#include "app/gallery/GalleryScene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

QImage GrabWithCaption(QWidget* window)
{
    QImage body = window->grab().toImage();
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return body;
    const int captionHeight = kGalleryCaptionHeight;
    QImage framed(body.width(), body.height() + captionHeight, QImage::Format_ARGB32);
    framed.fill(QColor(0x2b, 0x57, 0x97));
    QPainter painter(&framed);
    painter.drawImage(0, captionHeight, body);
    QFont font = window->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, body.width() - 16, captionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     window->windowTitle());
    return framed;
}

QImage GrabModalRun(const std::function<int()>& runModal, const std::function<QWidget*()>& window,
                    const std::function<void()>& end)
{
    QImage picture;
    // The timer goes with this call: a run that is over before it fires (a dialog that could not
    // be built) must not have it fire into the next scene's call.
    QObject context;
    QTimer::singleShot(50, &context, [&] {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (QWidget* w = window())
            picture = GrabWithCaption(w);
        end();
    });
    runModal();
    return picture;
}
