#include "main/form1.h"
#include "main/real_platform.h"
#include "main/start_up.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Every word after the program's name is a picture path. Qt would take a file called "-reverse"
    // or "-style" for one of its own options and swallow it, so it sees the program's name alone.
    const QStringList words = programWords(argc, argv);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    prepareApplication();

    Form1 form(realPlatform(words));
    form.Form_Load();
    form.showCentred();
    return app.exec();
}
