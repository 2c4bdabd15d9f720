// Reads the root window's background from outside the program that set it.
//   root_pixmap_reader ids            prints _XROOTPMAP_ID and ESETROOT_PMAP_ID (0 when missing)
//   root_pixmap_reader alive ID       exit status 0 when the pixmap still exists
//   root_pixmap_reader dump ID FILE   writes the pixmap's pixels to FILE as PNG
#include <QCoreApplication>
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <memory>

namespace {

bool failed = false;
// Takes the place of Xlib's default handler, which ends the process on a protocol error such as a
// pixmap that no longer exists.
int noteError(Display *, XErrorEvent *)
{
    failed = true;
    return 0;
}

unsigned long pixmapProperty(Display *display, const char *name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    unsigned long id = 0;
    // With True the name is looked up but not created, so an atom that does not exist yet gives 0
    // and the id stays 0. Xlib hands out format 32 data as unsigned longs, even where a long has
    // 64 bits, hence the cast below.
    const Atom atom = XInternAtom(display, name, True);
    if (atom != 0
        && XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1, False, AnyPropertyType, &type, &format,
                              &count, &after, &data)
               == Success
        && data && count == 1 && format == 32)
        id = *reinterpret_cast<unsigned long *>(data);
    if (data)
        XFree(data);
    return id;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const std::unique_ptr<Display, int (*)(Display *)> connection(XOpenDisplay(nullptr), XCloseDisplay);
    Display *display = connection.get();
    if (!display || arguments.size() < 2)
        return 3;
    XSetErrorHandler(noteError);
    const QString command = arguments.at(1);
    if (command == u"ids") {
        std::printf("%lu %lu\n", pixmapProperty(display, "_XROOTPMAP_ID"), pixmapProperty(display, "ESETROOT_PMAP_ID"));
        return 0;
    }
    if (arguments.size() < 3)
        return 3;
    const Pixmap pixmap = arguments.at(2).toULong();
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    const Status known = XGetGeometry(display, pixmap, &root, &x, &y, &width, &height, &border, &depth);
    // Waits until the server has dealt with the requests so far, so that noteError() has run
    // before failed is read.
    XSync(display, False);
    if (!known || failed)
        return 2;
    if (command == u"alive")
        return 0;
    if (command != u"dump" || arguments.size() < 4)
        return 3;
    XImage *image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return 2;
    // A pixmap has no visual of its own, so the colour masks are taken from the screen's default
    // one.
    Visual *visual = DefaultVisual(display, DefaultScreen(display));
    QImage picture(int(width), int(height), QImage::Format_RGB32);
    // Moves the mask down to bit 0 and scales the channel to 0..255. With mask 0xf800 the shift is
    // 11 and the mask becomes 31, so a full channel gives 31 * 255 / 31 = 255. A mask of 0 skips
    // the loop and gives 0, and the divisor 1 avoids a division by zero.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    for (unsigned row = 0; row < height; ++row)
        for (unsigned column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, int(column), int(row));
            picture.setPixel(int(column), int(row),
                             qRgb(channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
                                  channel(pixel, visual->blue_mask)));
        }
    // Frees the pixel data together with the structure.
    XDestroyImage(image);
    return picture.save(arguments.at(3), "PNG") ? 0 : 1;
}
