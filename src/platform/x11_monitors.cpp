/*
 * Lists an X server's monitors through RandR, falls back to the whole default screen when that
 * gives none, and on request tells whether the server is Xwayland. All of it uses one connection
 * opened and closed here.
 */
#include "platform/monitors.h"

#include <algorithm>

// X11 headers define names such as None and Bool that clash with Qt, so they come last.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

QList<Monitor> x11Monitors(const QString &displayName, bool *xwayland)
{
    // Set before connecting, so the caller's flag is defined even when no display opens.
    if (xwayland)
        *xwayland = false;
    const QByteArray local = displayName.toLocal8Bit();
    // A null name makes Xlib use the DISPLAY variable.
    Display *display = XOpenDisplay(displayName.isEmpty() ? nullptr : local.constData());
    if (!display)
        return {};
    const Window root = DefaultRootWindow(display);
    QList<Monitor> monitors;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // RandR 1.5 monitors are what the desktop treats as monitors (xrandr --setmonitor included), with
    // rotation already applied to their pixel sizes.
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        // True asks for active monitors only.
        XRRMonitorInfo *info = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; info && i < count; ++i) {
            // The name is an atom and may be None (0); a fetched string belongs to the caller,
            // hence the XFree once QString has copied it.
            char *name = info[i].name ? XGetAtomName(display, info[i].name) : nullptr;
            monitors << Monitor{name ? QString::fromLocal8Bit(name) : QString(),
                                QRect(info[i].x, info[i].y, info[i].width, info[i].height), info[i].primary != 0};
            if (name)
                XFree(name);
        }
        if (info)
            XRRFreeMonitors(info);
    }
    if (xwayland) {
        // The query's output arguments are required but their values are not used; the event and
        // error bases are simply overwritten.
        int opcode = 0;
        *xwayland = XQueryExtension(display, "XWAYLAND", &opcode, &eventBase, &errorBase)
                    || std::any_of(monitors.cbegin(), monitors.cend(), [](const Monitor &monitor) {
                           return monitor.name.startsWith(QLatin1String("XWAYLAND"));
                       });
    }
    // Also reached when RandR is missing or older than 1.5.
    if (monitors.isEmpty()) {
        const int screen = DefaultScreen(display);
        monitors << Monitor{QString(), QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)),
                            true};
    }
    XCloseDisplay(display);
    return monitors;
}
