// bench-libs: kestrum_widgets
// Time to lay out and paint a typical message box text: the icon table of the message box with
// fifteen lines of text, measured and drawn by the HTML renderer on an image; and a whole box
// (controls, layout, one paint).

#include "platform/ui/QtDrawSurface.h"
#include "widgets/CPPHtmlDrawer.h"
#include "widgets/CPPMessageBoxTemplate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void EnsureApplication()
{
    // One QApplication is made for the whole process on the first call, with the offscreen
    // platform set before it so no display is needed; argc and argv are static because
    // QApplication keeps references to them.
    static std::unique_ptr<QApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_message_box_layout";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QApplication>(argc, argv);
    }();
}

std::u16string FifteenLines()
{
    std::u16string text;
    for (int i = 1; i <= 15; ++i) {
        // Fifteen numbered lines joined by <br>, with none after the last.
        text += u"Line " + QString::number(i).toStdU16String()
                + u": the service could not renew the certificate of this credential";
        if (i < 15)
            text += u"<br>";
    }
    return text;
}

std::u16string TypicalMessage()
{
    // The text goes in the second cell of a one-row table, beside a 32-pixel-wide cell holding the
    // icon tag.
    return u"<table cellpadding=5><tr><td width=32><icon idres=32513></td><td>" + FifteenLines()
           + u"</td></tr></table>";
}

void BM_MeasureAndPaintMessage(benchmark::State& state)
{
    EnsureApplication();
    const std::u16string markup = TypicalMessage();
    QImage image(700, 400, QImage::Format_RGB32);
    // Painter, surface and drawer are made anew in each iteration, so their setup is timed along
    // with the measuring and drawing.
    for (auto _ : state) {
        QPainter painter(&image);
        QtDrawSurface surface(painter);
        CPPHtmlDrawer drawer;
        DrawSize size;
        drawer.MeasureHtml(surface, markup, &size);
        // The rectangle starts at 14,14 and grows by the measured size; a 400 by 300 size gives
        // {14, 14, 414, 314}.
        drawer.Draw(surface, {14, 14, 14 + size.cx, 14 + size.cy});
        benchmark::DoNotOptimize(size);
    }
    state.SetLabel("per message");
}
BENCHMARK(BM_MeasureAndPaintMessage)->Unit(benchmark::kMicrosecond);

void BM_PaintMeasuredMessage(benchmark::State& state)
{
    EnsureApplication();
    QImage image(700, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    QtDrawSurface surface(painter);
    CPPHtmlDrawer drawer;
    DrawSize size;
    // Measured once, before the loop, so each iteration times only the repaint.
    drawer.MeasureHtml(surface, TypicalMessage(), &size);
    for (auto _ : state)
        drawer.Draw(surface, {14, 14, 14 + size.cx, 14 + size.cy});
    state.SetLabel("one repaint");
}
BENCHMARK(BM_PaintMeasuredMessage)->Unit(benchmark::kMicrosecond);

void BM_WholeBox(benchmark::State& state)
{
    EnsureApplication();
    PPMessageBoxParams params;
    params.lpszCaption = u"Error";
    params.lpszText = FifteenLines();
    params.dwStyle = MB_OK | MB_ICONERROR | MB_TOPMOST | PPMB_NOSOUND;
    for (auto _ : state) {
        // Each iteration builds, lays out and grabs a new box from the same params.
        CPPMessageBoxTemplate box(params);
        benchmark::DoNotOptimize(box.grab());
    }
    state.SetLabel("build, lay out and paint one box");
}
BENCHMARK(BM_WholeBox)->Unit(benchmark::kMicrosecond);

}  // namespace
