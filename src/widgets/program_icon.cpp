/*
 * Loads the program's icon and pixmap from one embedded XPM resource.
 */
#include "widgets/program_icon.h"

namespace {
const QString iconResource = QStringLiteral(":/pellavo/pellavo.xpm");
}

QIcon programIcon() { return QIcon(iconResource); }

QPixmap programPixmap() { return QPixmap(iconResource); }
