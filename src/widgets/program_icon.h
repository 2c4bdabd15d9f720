#pragma once

#include <QIcon>
#include <QPixmap>

// Pellavo's icon, which every window shows in its title bar and the About box beside its texts.
QIcon programIcon();
QPixmap programPixmap();
