/*
 * Opens a separate X connection for each request; true means only that the message was sent, not
 * that the window closed.
 */
#include "close_request.h"

#include <X11/Xlib.h>

bool sendCloseRequest(const QString &displayName, const QString &windowId)
{
    bool ok = false;
    // toULong reads base 10 here, so an empty or hexadecimal id such as 0x1400003 ends in false.
    const ::Window window = windowId.toULong(&ok);
    if (!ok)
        return false;
    Display *display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}
