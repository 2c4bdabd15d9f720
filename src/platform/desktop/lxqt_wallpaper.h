#pragma once

#include "platform/desktop/desktop_wallpaper.h"

#include <QColor>
#include <QDBusConnection>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// LXQt's desktop is drawn by pcmanfm-qt, which takes the wallpaper on its command line, hands it to
// the running instance and keeps it in its own settings.
class LxqtWallpaper : public DesktopWallpaper {
public:
    // configHome holds pcmanfm-qt's settings; plainFolder receives the pictures made for it (the
    // one-pixel picture a removal shows, the bitmap with its strips); screen gives the proportions
    // of the screen, or, when empty, the primary monitor's pixels asked at each set.
    LxqtWallpaper(QDBusConnection bus, QString configHome, QString plainFolder, QSize screen,
                  QString program = QStringLiteral("pcmanfm-qt"));
    bool set(const QString &path, const QColor &fill) override;
    // pcmanfm-qt takes one picture for every screen from its command line: the primary's, in the
    // primary monitor's proportions.
    bool setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors) override;

    // The bus name a running pcmanfm-qt holds.
    static QString serviceName();

private:
    bool run(const QString &step, const QStringList &arguments) const;
    bool show(const QString &path, const QColor &fill, QSize screen) const;
    bool remove() const;
    QColor backgroundColour() const;

    QDBusConnection m_bus;
    QString m_configHome;
    QString m_plainFolder;
    QSize m_screen;
    QString m_program;
};

// The settings profile named on a pcmanfm-qt command line ("--profile=lxqt", "-p lxqt"); "default"
// when none is named, as pcmanfm-qt itself takes.
QString pcmanfmProfile(const QStringList &commandLine);

// BgColor of the [Desktop] group in the first of the settings files that names one; black, the
// program's own default, when none does.
QColor pcmanfmBackground(const QStringList &settingsFiles);

// The bitmap in the middle of a picture of the screen's proportions, at its own scale, on the fill
// colour; the bitmap itself when it has the screen's proportions already.
QImage onScreenProportions(const QImage &bitmap, const QColor &fill, QSize screen);
