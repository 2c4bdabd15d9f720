// Qt's own floor for the time to a first shown window: a QApplication and a QMainWindow with one
// label, linked against Qt Widgets alone, ending right after the window's first paint.

#include "first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Pellavo"), &window));
    window.show();
    return app.exec();
}
