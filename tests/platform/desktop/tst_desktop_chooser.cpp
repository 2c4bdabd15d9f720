/*
 * Feeds chooseDesktop() with sets of strings that stand for a session's environment variables and
 * checks which desktop comes out, so no real session of any kind is needed. The rows fix the order
 * of precedence: a forced name first, then the desktop name, then the session name, and at the end
 * what the displays reveal. The remaining tests check that desktop names convert both ways and
 * that a set without a recognised desktop fails with a message telling why.
 */
#include "desktop_test_util.h"

#include "platform/desktop/desktop_chooser.h"
#include "platform/desktop/desktop_log.h"
#include "platform/desktop/desktop_wallpaper.h"

#include <QTest>

// QFETCH and addColumn carry the value through Qt's meta-type system, which has to know the enum
// before it is used there.
Q_DECLARE_METATYPE(DesktopKind)

class TestDesktopChooser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choose_data();
    void choose();
    void namesRoundTrip();
    void unknownDesktopSaysWhy();
};

void TestDesktopChooser::choose_data()
{
    // Each row has to give its values in this order. The seven strings also match the order in
    // which choose() fills DesktopEnvironment; as they share one type, a swap would compile
    // without a warning.
    QTest::addColumn<QString>("forced");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("sway");
    QTest::addColumn<DesktopKind>("expected");

    const QString x = QStringLiteral(":0");
    const QString w = QStringLiteral("wayland-0");
    const QString s = QStringLiteral("/run/user/1000/sway-ipc.sock");
    const QString none;
    using K = DesktopKind;
    // DISPLAY is set here too, as it is in Wayland sessions that run Xwayland, so it does not
    // prove an X11 session.
    QTest::newRow("GNOME") << none << "GNOME"
                           << "gnome"
                           << "wayland" << x << w << none << K::Gnome;
    QTest::newRow("ubuntu:GNOME") << none << "ubuntu:GNOME"
                                  << "ubuntu"
                                  << "x11" << x << none << none << K::Gnome;
    QTest::newRow("Budgie:GNOME") << none << "Budgie:GNOME" << none << "x11" << x << none << none << K::Gnome;
    QTest::newRow("Unity") << none << "Unity" << none << "x11" << x << none << none << K::Gnome;
    QTest::newRow("Pantheon") << none << "Pantheon" << none << "x11" << x << none << none << K::Gnome;
    QTest::newRow("GNOME-Flashback:GNOME")
        << none << "GNOME-Flashback:GNOME" << none << "x11" << x << none << none << K::Gnome;
    QTest::newRow("X-Cinnamon") << none << "X-Cinnamon"
                                << "cinnamon"
                                << "x11" << x << none << none << K::Cinnamon;
    QTest::newRow("MATE") << none << "MATE"
                          << "mate"
                          << "x11" << x << none << none << K::Mate;
    QTest::newRow("XFCE") << none << "XFCE"
                          << "xfce"
                          << "x11" << x << none << none << K::Xfce;
    QTest::newRow("KDE on Wayland") << none << "KDE"
                                    << "plasmawayland"
                                    << "wayland" << x << w << none << K::Kde;
    QTest::newRow("LXQt") << none << "LXQt"
                          << "lxqt"
                          << "x11" << x << none << none << K::Lxqt;
    QTest::newRow("lower-case token") << none << "xfce" << none << "x11" << x << none << none << K::Xfce;
    // The desktop name is a list separated by colons: Foo is unknown and skipped, and KDE after it
    // decides.
    QTest::newRow("unknown token, then a known one")
        << none << "Foo:KDE" << none << "x11" << x << none << none << K::Kde;
    // The socket is the one sign of sway here; in the next row the name is enough without a
    // socket.
    QTest::newRow("sway sets no name") << none << none << none << "wayland" << x << w << s << K::Sway;
    QTest::newRow("sway by name") << none << "sway" << none << "wayland" << none << w << none << K::Sway;
    // Session names are not always desktop names: ubuntu-wayland leads to GNOME, and below xubuntu
    // leads to Xfce and plasma to KDE.
    QTest::newRow("session name when no desktop name") << none << none << "ubuntu-wayland"
                                                       << "wayland" << none << w << none << K::Gnome;
    QTest::newRow("session cinnamon2d") << none << none << "cinnamon2d"
                                        << "x11" << x << none << none << K::Cinnamon;
    QTest::newRow("session plasma") << none << none << "plasma"
                                    << "x11" << x << none << none << K::Kde;
    QTest::newRow("session xubuntu") << none << none << "xubuntu"
                                     << "x11" << x << none << none << K::Xfce;
    QTest::newRow("desktop name wins over session") << none << "MATE"
                                                    << "gnome"
                                                    << "x11" << x << none << none << K::Mate;
    // An unknown name is no failure on X11, where a plain display is enough for the general X11
    // way.
    QTest::newRow("unknown desktop on X11") << none << "LXDE"
                                            << "LXDE"
                                            << "x11" << x << none << none << K::X11;
    QTest::newRow("nothing but a display") << none << none << none << none << x << none << none << K::X11;
    QTest::newRow("unknown desktop on Wayland") << none << "Hyprland" << none << "wayland" << x << w << none << K::None;
    // Either sign of Wayland, the socket here or the session type in the next row, rules out the
    // X11 fallback even though DISPLAY is set.
    QTest::newRow("Wayland display, no session type") << none << none << none << none << x << w << none << K::None;
    QTest::newRow("Wayland session type, no socket")
        << none << none << none << "wayland" << x << none << none << K::None;
    QTest::newRow("no display at all") << none << none << none << "tty" << none << none << none << K::None;
    // A lone colon splits into empty names and the session is a blank; both count as not set.
    QTest::newRow("empty values") << none << ":"
                                  << " " << none << none << none << none << K::None;
    QTest::newRow("forced x11 on GNOME") << "x11"
                                         << "GNOME"
                                         << "gnome"
                                         << "x11" << x << none << none << K::X11;
    // Blanks around a forced name and its letter case do not matter, and it wins over the GNOME
    // that would otherwise be found.
    QTest::newRow("forced, any case") << " KDE "
                                      << "GNOME" << none << "x11" << x << none << none << K::Kde;
    QTest::newRow("forced none") << "none"
                                 << "GNOME" << none << "x11" << x << none << none << K::None;
    // An unknown forced name does not fall back to detection: GNOME is there to be found, yet the
    // result is none. A blank one, as in the last row, counts as not set.
    QTest::newRow("forced unknown name") << "windows"
                                         << "GNOME" << none << "x11" << x << none << none << K::None;
    QTest::newRow("forced blank is ignored") << "  "
                                             << "XFCE" << none << "x11" << x << none << none << K::Xfce;
}

void TestDesktopChooser::choose()
{
    QFETCH(QString, forced);
    QFETCH(QString, current);
    QFETCH(QString, session);
    QFETCH(QString, type);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, sway);
    QFETCH(DesktopKind, expected);
    const DesktopEnvironment environment{forced, current, session, type, display, wayland, sway};
    // Comparing names instead of enum values makes a failed row print readable words.
    QCOMPARE(desktopKindName(chooseDesktop(environment)), desktopKindName(expected));
}

void TestDesktopChooser::namesRoundTrip()
{
    const QStringList names{"gnome", "cinnamon", "mate", "xfce", "kde", "lxqt", "sway", "x11", "none"};
    for (const QString &name : names) {
        const auto kind = desktopKindFromName(name);
        QVERIFY2(kind, qPrintable(name));
        QCOMPARE(desktopKindName(*kind), name);
    }
    // A name has to match as a whole; beginning with a known one is not enough.
    QVERIFY(!desktopKindFromName(QStringLiteral("gnome3")));
}

void TestDesktopChooser::unknownDesktopSaysWhy()
{
    // A user who runs Pellavo from a terminal sees why, with no settings of their own.
    QVERIFY(desktopLog().isWarningEnabled());
    QVERIFY(!desktopLog().isDebugEnabled());
    DesktopEnvironment environment;
    environment.currentDesktop = QStringLiteral("Hyprland");
    environment.sessionType = QStringLiteral("wayland");
    FailureLog log;
    // The factory returns an object even when no desktop was recognised, so callers can use it
    // without a null check; its set() returns false and logs the reason.
    QVERIFY(!makeDesktopWallpaper(chooseDesktop(environment), environment)->set(QStringLiteral("/x.bmp"), anyFill));
    // The session values stay as they were, so the second message shows that a wrong forced name
    // is reported in their place. The empty path also changes the wording from setting to
    // removing.
    environment.forced = QStringLiteral("gnome3");
    QVERIFY(!makeDesktopWallpaper(chooseDesktop(environment), environment)->set(QString(), anyFill));
    QCOMPARE(log.lines(),
             (QStringList{QStringLiteral("no desktop: setting the wallpaper: no desktop was recognised "
                                         "(XDG_CURRENT_DESKTOP=\"Hyprland\", DESKTOP_SESSION=\"\", "
                                         "XDG_SESSION_TYPE=\"wayland\"); PELLAVO_DESKTOP can name one"),
                          QStringLiteral("no desktop: removing the wallpaper: PELLAVO_DESKTOP=gnome3 names no desktop "
                                         "Pellavo knows")}));
}

// Creates a QCoreApplication and runs the tests in this same process, without the private home
// that the wallpaper tests need.
QTEST_GUILESS_MAIN(TestDesktopChooser)
#include "tst_desktop_chooser.moc"
