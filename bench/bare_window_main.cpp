// Qt's own floor for the time to a first shown window: a QApplication and a QMainWindow with one
// label, linked against Qt Widgets alone, ending right after the window's first paint.
//
//   bench_bare_window [TEXT]   the label's text, "Pellavo" unless given

#include "first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    const QString text = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Pellavo");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    QMainWindow window;
    window.setCentralWidget(new QLabel(text, &window));
    window.show();
    return app.exec();
}
