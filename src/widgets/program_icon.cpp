#include "widgets/program_icon.h"

namespace {
const QString iconResource = QStringLiteral(":/pellavo/pellavo.xpm");
}

// Made from the pixmap rather than from the file name: for a file name Qt first asks its icon-engine
// plugins whether one of them reads the file, which loads the SVG engine and its libraries at
// start-up for an XPM that Qt reads itself.
QIcon programIcon() { return QIcon(programPixmap()); }

QPixmap programPixmap() { return QPixmap(iconResource); }
