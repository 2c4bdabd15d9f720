/*
 * Asks a Wayland compositor for its outputs over a private connection and turns them into
 * monitors. The registry's listener binds each announced output into a list, and the output's own
 * listener then fills that entry with place, mode, transform and name. Both run only inside the
 * round trips, so the entries are read after those, and everything is released before the
 * connection closes.
 */
#include "platform/monitors.h"

#include <QFile>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <list>

namespace {

struct Output {
    wl_output *output = nullptr;
    QString name;
    QPoint place;
    QSize mode;
    int transform = 0;
};

struct Outputs {
    wl_registry *registry = nullptr;
    // A std::list because each element's address is handed to libwayland as listener data; a
    // container that moved its elements while growing would leave the callbacks writing to old
    // addresses.
    std::list<Output> list;
};

void geometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *, const char *,
              int32_t transform)
{
    auto *output = static_cast<Output *>(data);
    output->place = QPoint(x, y);
    output->transform = transform;
}

void mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    // A compositor may also announce modes that are not in use; only the current one is kept.
    if (flags & WL_OUTPUT_MODE_CURRENT)
        static_cast<Output *>(data)->mode = QSize(width, height);
}

void done(void *, wl_output *) {}
void scale(void *, wl_output *, int32_t) {}

void outputName(void *data, wl_output *, const char *text)
{
    static_cast<Output *>(data)->name = QString::fromUtf8(text);
}

void description(void *, wl_output *, const char *) {}

const wl_output_listener outputListener{geometry, mode, done, scale, outputName, description};

void global(void *data, wl_registry *registry, uint32_t id, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, wl_output_interface.name) != 0)
        return;
    auto *outputs = static_cast<Outputs *>(data);
    // Version 4 names the output, as Qt names its screen.
    const uint32_t bound = std::min<uint32_t>(version, 4);
    Output &output = outputs->list.emplace_back();
    output.output = static_cast<wl_output *>(wl_registry_bind(registry, id, &wl_output_interface, bound));
    wl_output_add_listener(output.output, &outputListener, &output);
}

// The list lives for a single query, so a removal needs no bookkeeping.
void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener{global, globalRemove};

} // namespace

QList<Monitor> waylandMonitors(const QString &displayName)
{
    QString name = displayName;
    if (name.isEmpty())
        name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    // A name of its own, never null: a null name would take over a WAYLAND_SOCKET meant for Qt.
    wl_display *display = wl_display_connect(QFile::encodeName(name).constData());
    if (!display)
        return {};
    Outputs outputs;
    outputs.registry = wl_display_get_registry(display);
    wl_registry_add_listener(outputs.registry, &registryListener, &outputs);
    // The first round trip announces the outputs, the second brings their modes and names.
    QList<Monitor> monitors;
    // If either round trip fails, the list stays empty, but the clean-up below still runs.
    if (wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0)
        for (const Output &output : outputs.list)
            monitors << Monitor{output.name, QRect(output.place, outputPixels(output.mode, output.transform)), false};
    for (Output &output : outputs.list) {
        // The release request exists only from a certain interface version on; for an older
        // binding only the client's own object can be destroyed.
        if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(output.output);
        else
            wl_output_destroy(output.output);
    }
    wl_registry_destroy(outputs.registry);
    wl_display_disconnect(display);
    return monitors;
}
