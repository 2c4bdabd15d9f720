#include "widgets/program_icon.h"

#include <QImageReader>

namespace {
const QString iconResource = QStringLiteral(":/pellavo/pellavo.xpm");
}

// Named, the format is read by Qt's own reader; left to be guessed, Qt would load and ask every
// image plugin it has (and the libraries behind them) before the first window shows.
QIcon programIcon() { return QIcon(programPixmap()); }

QPixmap programPixmap()
{
    QImageReader reader(iconResource, "xpm");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
