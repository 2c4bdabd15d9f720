/*
 * Paints the X11 root window's background through plain Xlib and leaves the pixmap on the server
 * after the connection closes. The picture is first composed in memory as a Qt image, one
 * rectangle per monitor, then converted pixel by pixel to the visual's channel layout, uploaded to
 * a pixmap and published in two root properties. Those properties are also how a later call finds
 * the old pixmap and frees it. Protocol errors arrive asynchronously, so each stretch of requests
 * is closed by a check that syncs with the server first.
 */
#include "platform/desktop/root_pixmap.h"

#include "platform/desktop/desktop_log.h"
#include "platform/monitors.h"

#include <QPainter>

// X11 headers define names such as None and Bool that clash with Qt, so they come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace {

// Xlib hands an error handler no user data, so the count and first message live here for the trap
// to read. They are shared by the whole process: two traps alive at once would mix their errors.
int errorCount = 0;
QString firstError;

int countError(Display *display, XErrorEvent *event)
{
    // Later errors are often consequences of the first, so only the first one's text is kept.
    if (errorCount++ == 0) {
        char text[160] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        firstError = QString::fromLocal8Bit(text);
    }
    return 0;
}

const QString desktopName = QStringLiteral("X11 root window");

// Collects protocol errors of one connection instead of letting Xlib end the process.
class ErrorTrap {
public:
    explicit ErrorTrap(Display *display)
        : m_display(display)
    {
        // Errors of requests sent earlier reach the previous handler before this one is installed.
        XSync(m_display, False);
        errorCount = 0;
        firstError.clear();
        m_previous = XSetErrorHandler(countError);
    }
    ~ErrorTrap() { XSetErrorHandler(m_previous); }
    // Kill requests for clients already gone fail harmlessly; these calls are not counted.
    bool failedSince()
    {
        // Requests are buffered and their errors come back later; without this round trip a
        // failure could be missed here and blamed on the next stretch. Reading the result also
        // resets the count, so each call covers just the requests since the last one.
        XSync(m_display, False);
        const bool failed = errorCount > 0;
        errorCount = 0;
        if (failed)
            m_lastError = firstError;
        firstError.clear();
        return failed;
    }
    // The first error of the last failed stretch, as Xlib words it.
    QString lastError() const { return m_lastError; }

private:
    Display *m_display;
    QString m_lastError;
    int (*m_previous)(Display *, XErrorEvent *) = nullptr;
};

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay(const QString &name)
{
    const QByteArray local = name.toLocal8Bit();
    // A null name makes Xlib take the display from the DISPLAY variable.
    DisplayPtr display(XOpenDisplay(name.isEmpty() ? nullptr : local.constData()));
    if (!display)
        desktopFailure(desktopName, QStringLiteral("connecting to the display"),
                       QStringLiteral("cannot open display \"%1\"").arg(name));
    return display;
}

Pixmap pixmapProperty(Display *display, Window root, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    Pixmap pixmap = 0;
    // Format 32 data comes back as an array of longs, even where a long has 64 bits, hence the
    // cast below. A missing property or one of another type gives 0.
    if (XGetWindowProperty(display, root, property, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after, &data)
            == Success
        && type == XA_PIXMAP && format == 32 && count == 1 && data)
        pixmap = Pixmap(*reinterpret_cast<unsigned long *>(data));
    // Xlib may allocate the buffer even when the type or count is not the expected one, so it is
    // freed on every path.
    if (data)
        XFree(data);
    return pixmap;
}

// A setter that left its pixmap retained names it in both properties; killing that client frees it.
void freeRetainedPixmap(Display *display, Window root, Atom rootAtom, Atom esetrootAtom, ErrorTrap &trap)
{
    const Pixmap root_pixmap = pixmapProperty(display, root, rootAtom);
    const Pixmap esetroot = pixmapProperty(display, root, esetrootAtom);
    // An id found in one property alone, or two different ids, does not follow that convention,
    // and its owner is left running.
    if (root_pixmap && root_pixmap == esetroot)
        XKillClient(display, root_pixmap);
    // Discards the error of a stale id, which the caller's next check would otherwise report as
    // its own.
    trap.failedSince();
}

int maskShift(unsigned long mask)
{
    // The test for zero ends the loop on an empty mask, which has no lowest bit to find.
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int maskBits(unsigned long mask)
{
    int bits = 0;
    for (mask >>= maskShift(mask); mask & 1; mask >>= 1)
        ++bits;
    return bits;
}

// Fits an 8-bit channel to the width and place of its mask. With the mask 0xF800 (5 bits, shift
// 11), 200 becomes 200 >> 3 = 25, then 25 << 11 = 0xC800.
unsigned long channelValue(int value, unsigned long mask)
{
    const int bits = maskBits(mask);
    if (bits == 0)
        return 0;
    const unsigned long scaled = bits >= 8 ? (unsigned long)value << (bits - 8) : (unsigned long)value >> (8 - bits);
    return (scaled << maskShift(mask)) & mask;
}

// Cloned outputs come as one monitor each at the same place: one lying wholly inside another is left
// out so that the larger one's picture covers the shared area; of identical ones the first is drawn.
bool insideAnother(const QList<QRect> &monitors, qsizetype index)
{
    const QRect &monitor = monitors.at(index);
    for (qsizetype other = 0; other < monitors.size(); ++other) {
        const QRect &candidate = monitors.at(other);
        // Equal rectangles contain each other, so they are compared by index first; otherwise both
        // would be left out and the area would stay bare.
        if (other != index && (candidate == monitor ? other < index : candidate.contains(monitor)))
            return true;
    }
    return false;
}

} // namespace

namespace RootPixmap {

QImage screenImage(const QImage &picture, const QColor &fill, QSize screen, const QList<QRect> &monitors,
                   const QList<QImage> &ownPictures)
{
    QImage image(screen, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    for (qsizetype index = 0; index < monitors.size(); ++index) {
        const QRect &monitor = monitors.at(index);
        const QRect area = monitor & image.rect();
        if (area.isEmpty() || insideAnother(monitors, index))
            continue;
        QImage shown = picture;
        // The first match wins, and a picture that already has the monitor's size is not replaced.
        for (const QImage &own : ownPictures)
            if (own.size() == monitor.size() && shown.size() != monitor.size())
                shown = own;
        if (shown.width() > monitor.width() || shown.height() > monitor.height())
            shown = shown.scaled(monitor.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // A monitor partly off the root still centres the picture on its whole rectangle.
        painter.setClipRect(area);
        // A 1280 x 720 picture on a 1920 x 1080 monitor at x 1920, y 0 lands at x 1920 + 320 =
        // 2240, y 180.
        painter.drawImage(monitor.x() + (monitor.width() - shown.width()) / 2,
                          monitor.y() + (monitor.height() - shown.height()) / 2, shown);
    }
    return image;
}

bool show(const QString &displayName, const QImage &picture, const QColor &fill, const QList<QImage> &ownPictures)
{
    if (picture.isNull())
        return desktopFailure(desktopName, QStringLiteral("reading the bitmap"), QStringLiteral("no picture"));
    const DisplayPtr display = openDisplay(displayName);
    if (!display)
        return false;
    Display *dpy = display.get();
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    const int width = DisplayWidth(dpy, screen);
    const int height = DisplayHeight(dpy, screen);
    const int depth = DefaultDepth(dpy, screen);
    Visual *visual = DefaultVisual(dpy, screen);
    // Checked before anything on the root is touched, so a refusal leaves the present background
    // as it is.
    if (visual->c_class != TrueColor && visual->c_class != DirectColor)
        return desktopFailure(desktopName, QStringLiteral("drawing the background"),
                              QStringLiteral("the screen has no true-colour visual"));

    ErrorTrap trap(dpy);
    const Atom rootAtom = XInternAtom(dpy, "_XROOTPMAP_ID", False);
    const Atom esetrootAtom = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
    freeRetainedPixmap(dpy, root, rootAtom, esetrootAtom, trap);

    QList<QRect> monitors;
    for (const Monitor &monitor : x11Monitors(displayName))
        monitors << monitor.pixels;
    // Without a monitor list the whole screen counts as one monitor.
    if (monitors.isEmpty())
        monitors << QRect(0, 0, width, height);
    const QImage source = screenImage(picture, fill, QSize(width, height), monitors, ownPictures);
    XImage *image = XCreateImage(dpy, visual, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
    // XDestroyImage releases the pixels with the image, so they must come from malloc.
    if (image)
        image->data = static_cast<char *>(malloc(size_t(image->bytes_per_line) * height));
    if (!image || !image->data) {
        if (image)
            XDestroyImage(image);
        return desktopFailure(desktopName, QStringLiteral("drawing the background"),
                              QStringLiteral("out of memory for a %1 x %2 image").arg(width).arg(height));
    }
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = line[x];
            // XPutPixel handles the image's byte order and pixel size, which may differ from Qt's.
            XPutPixel(image, x, y,
                      channelValue(qRed(rgb), visual->red_mask) | channelValue(qGreen(rgb), visual->green_mask)
                          | channelValue(qBlue(rgb), visual->blue_mask));
        }
    }

    const Pixmap pixmap = XCreatePixmap(dpy, root, width, height, depth);
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    XPutImage(dpy, pixmap, gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(dpy, gc);
    XDestroyImage(image);

    const unsigned long id = pixmap;
    const auto data = reinterpret_cast<const unsigned char *>(&id);
    XChangeProperty(dpy, root, rootAtom, XA_PIXMAP, 32, PropModeReplace, data, 1);
    XChangeProperty(dpy, root, esetrootAtom, XA_PIXMAP, 32, PropModeReplace, data, 1);
    XSetWindowBackgroundPixmap(dpy, root, pixmap);
    // A new background is not painted by itself; clearing the window makes it visible.
    XClearWindow(dpy, root);
    if (trap.failedSince()) {
        // The properties go with the pixmap, so that no other program reads an id that no longer
        // exists.
        XFreePixmap(dpy, pixmap);
        XDeleteProperty(dpy, root, rootAtom);
        XDeleteProperty(dpy, root, esetrootAtom);
        // Errors of this tidying up arrive while the trap still holds the handler.
        XSync(dpy, False);
        return desktopFailure(desktopName, QStringLiteral("showing the background pixmap"), trap.lastError());
    }
    // Set only once the drawing has succeeded: until then, closing the connection frees the
    // pixmap.
    XSetCloseDownMode(dpy, RetainPermanent);
    if (trap.failedSince())
        return desktopFailure(desktopName, QStringLiteral("keeping the pixmap after exit"), trap.lastError());
    return true;
}

bool clear(const QString &displayName)
{
    const DisplayPtr display = openDisplay(displayName);
    if (!display)
        return false;
    Display *dpy = display.get();
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);

    ErrorTrap trap(dpy);
    const Atom rootAtom = XInternAtom(dpy, "_XROOTPMAP_ID", False);
    const Atom esetrootAtom = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
    freeRetainedPixmap(dpy, root, rootAtom, esetrootAtom, trap);
    XDeleteProperty(dpy, root, rootAtom);
    XDeleteProperty(dpy, root, esetrootAtom);
    // A plain pixel value replaces the background pixmap, and the clearing below paints it.
    XSetWindowBackground(dpy, root, BlackPixel(dpy, screen));
    XClearWindow(dpy, root);
    if (trap.failedSince())
        return desktopFailure(desktopName, QStringLiteral("clearing the background"), trap.lastError());
    return true;
}

} // namespace RootPixmap
