// The floor of the start-up benchmarks: a bare Qt Widgets program that shows one dialog.
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("Bare dialog");
    dialog.show();
    return app.exec();
}
