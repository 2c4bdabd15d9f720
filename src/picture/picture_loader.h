#pragma once

#include "picture/picture_holder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <string>

// Decodes pictures on threads of their own and hands each back on the thread that owns the loader,
// so that the window's thread never waits on a decoder: a large photo or a hostile file takes its
// seconds while the window paints, answers and saves.
//
// One load at a time is wanted: starting another drops the one before, whose result is then never
// handed back (a decoder cannot be stopped half-way, so its thread runs on to its end and its
// picture is thrown away). A load can also be taken up at once with wait(), which blocks until its
// decode ends.
class PictureLoader : public QObject {
    Q_OBJECT
public:
    // What a finished load hands back: the picture in a holder of its own, or why there is none.
    struct Outcome {
        QString path;
        std::unique_ptr<PictureHolder> picture; // null when the file could not be loaded
        std::string error;
        // The picture already scaled to the size it is drawn at, when that took scaling: the
        // composition then only copies it. Null when there was nothing to scale or no memory.
        QImage drawn;
    };
    using Receiver = std::function<void(Outcome)>;
    // Loads the file into the holder; raises on failure. The default is PictureHolder::load().
    using Decode = std::function<void(PictureHolder &, const QString &, const PictureHolder::DrawSize &)>;

    explicit PictureLoader(QObject *parent = nullptr);
    // For tests: a decoder of their own, which may wait on them.
    explicit PictureLoader(Decode decode, QObject *parent = nullptr);
    // Waits for every thread still decoding, dropped loads included.
    ~PictureLoader() override;

    // Where the finished loads go, on the loader's thread.
    void setReceiver(Receiver receiver) { m_receiver = std::move(receiver); }

    // Starts loading the file for a composition of the given target size (`drawSize` gives the
    // size the picture is drawn at; it runs on the loading thread, so it must not touch anything
    // the window changes). A load started earlier for the same file and target and not yet handed
    // back, or started ahead with prefetch(), is taken over rather than begun again; any other is
    // dropped.
    void start(const QString &path, QSize target, const PictureHolder::DrawSize &drawSize);
    // Begins a load ahead of anyone asking for it: the first start() for the same file and target
    // takes it over; a start() for anything else drops it.
    void prefetch(const QString &path, QSize target, const PictureHolder::DrawSize &drawSize);

    // True while a load that start() asked for has not been handed back.
    bool isLoading() const;
    // Blocks until the load asked for has been decoded and hands it back before returning.
    void wait();
    // True while any thread still decodes, dropped loads included.
    bool anyThreadBusy() const;

private:
    struct Job;
    std::shared_ptr<Job> begin(const QString &path, QSize target, const PictureHolder::DrawSize &drawSize);
    void finished(Job *job);
    void handBack(const std::shared_ptr<Job> &job);
    void reap();

    Decode m_decode;
    Receiver m_receiver;
    // Every job whose thread has not been joined yet; the one asked for, if any, is m_wanted.
    std::list<std::shared_ptr<Job>> m_jobs;
    std::shared_ptr<Job> m_wanted;
    std::shared_ptr<Job> m_prefetched;
    quint64 m_lastId = 0;
};
