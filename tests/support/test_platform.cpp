#include "test_platform.h"

#include <cmath>

#include <QComboBox>

#include <QStandardPaths>

std::optional<QString> FakeDialogs::openFile(QWidget *, const FileRequest &request)
{
    requests << request;
    return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
}

std::optional<QString> FakeDialogs::saveFile(QWidget *, const FileRequest &request)
{
    requests << request;
    return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
}

std::optional<QColor> FakeDialogs::chooseColor(QWidget *, const QColor &)
{
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
}

TestPlatform::TestPlatform() { QStandardPaths::setTestModeEnabled(true); }

Platform TestPlatform::platform(const QStringList &arguments)
{
    Platform p;
    p.fileSystem = &fileSystem;
    p.dialogs = &dialogs;
    p.messages = &messages;
    p.module1 = &module1;
    p.desktop = &desktop;
    p.programFolder = m_folder.path();
    p.arguments = arguments;
    p.help = &help;
    return p;
}

QString writePicture(const QString &path, const QImage &picture)
{
    if (!picture.save(path))
        qFatal("cannot write the test picture %s", qPrintable(path));
    return path;
}

QImage solidPicture(int width, int height, QColor color)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

double psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

QString testData(const QString &relative) { return QStringLiteral(PELLAVO_TESTDATA "/") + relative; }

QStringList entriesOf(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}
