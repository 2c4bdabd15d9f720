#include "picture/picture_loader.h"

#include "picture/lanczos.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct PictureLoader::Job {
    quint64 id = 0;
    QString path;
    QSize target;
    PictureHolder::DrawSize drawSize;
    std::unique_ptr<PictureHolder> picture;
    std::string error;
    QImage drawn;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Set once the outcome has gone to the receiver (or was thrown away): it goes at most once.
    bool handedBack = false;
    std::thread thread;
};

namespace {

// The picture at the size it is drawn at, when it is held at another: scaling a large picture down
// takes a good part of a second, and done on the loading thread the window only copies it. Null
// when nothing needs scaling or the memory cannot be had (the composition then scales it itself).
QImage scaledForDrawing(const PictureHolder &picture, const PictureHolder::DrawSize &drawSize)
{
    if (!drawSize || !picture.hasPicture())
        return QImage();
    const QSize drawn = drawSize(picture.size());
    if (!drawn.isValid() || drawn.isEmpty())
        return QImage();
    try {
        const QImage source = picture.sourceFor(drawn);
        if (source.isNull() || source.size() == drawn)
            return QImage();
        return lanczosScaled(source, drawn);
    } catch (const std::exception &) {
        return QImage();
    }
}

void loadWithHolder(PictureHolder &holder, const QString &path, const PictureHolder::DrawSize &drawSize)
{
    holder.load(path, drawSize);
}

} // namespace

PictureLoader::PictureLoader(QObject *parent)
    : PictureLoader(loadWithHolder, parent)
{
}

PictureLoader::PictureLoader(Decode decode, QObject *parent)
    : QObject(parent)
    , m_decode(std::move(decode))
{
}

PictureLoader::~PictureLoader()
{
    for (const std::shared_ptr<Job> &job : m_jobs)
        if (job->thread.joinable())
            job->thread.join();
}

std::shared_ptr<PictureLoader::Job> PictureLoader::begin(const QString &path, QSize target,
                                                         const PictureHolder::DrawSize &drawSize)
{
    reap();
    auto job = std::make_shared<Job>();
    job->id = ++m_lastId;
    job->path = path;
    job->target = target;
    job->drawSize = drawSize;
    // Made here, on the loader's thread, which is where it is going to live.
    job->picture = std::make_unique<PictureHolder>();
    Job *raw = job.get();
    auto work = [this, raw] {
        try {
            m_decode(*raw->picture, raw->path, raw->drawSize);
        } catch (const std::bad_alloc &) {
            raw->error = "no memory for the picture";
        } catch (const std::exception &error) {
            raw->error = error.what();
        }
        if (!raw->error.empty())
            raw->picture.reset();
        else
            raw->drawn = scaledForDrawing(*raw->picture, raw->drawSize);
        finished(raw);
    };
    try {
        job->thread = std::thread(work);
    } catch (const std::system_error &) {
        // No thread to be had: the picture is decoded here, the one way left.
        work();
    }
    m_jobs.push_back(job);
    return job;
}

void PictureLoader::finished(Job *job)
{
    {
        const std::lock_guard<std::mutex> lock(job->mutex);
        job->done = true;
    }
    job->ended.notify_all();
    // The loader outlives every thread (its destructor joins them), so it is there to receive this.
    const quint64 id = job->id;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            for (const std::shared_ptr<Job> &held : m_jobs)
                if (held->id == id) {
                    if (held == m_wanted)
                        handBack(held);
                    break;
                }
            reap();
        },
        Qt::QueuedConnection);
}

void PictureLoader::handBack(const std::shared_ptr<Job> &job)
{
    if (job->handedBack)
        return;
    job->handedBack = true;
    if (m_wanted == job)
        m_wanted.reset();
    Outcome outcome{job->path, std::move(job->picture), std::move(job->error), std::move(job->drawn)};
    if (m_receiver)
        m_receiver(std::move(outcome));
}

void PictureLoader::reap()
{
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        Job &job = **it;
        bool done = false;
        {
            const std::lock_guard<std::mutex> lock(job.mutex);
            done = job.done;
        }
        const bool kept = *it == m_wanted || *it == m_prefetched;
        if (done && !kept) {
            if (job.thread.joinable())
                job.thread.join();
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
}

void PictureLoader::start(const QString &path, QSize target, const PictureHolder::DrawSize &drawSize)
{
    for (const std::shared_ptr<Job> &candidate : {m_wanted, m_prefetched}) {
        if (candidate && !candidate->handedBack && candidate->path == path && candidate->target == target) {
            m_prefetched.reset();
            m_wanted = candidate;
            const std::lock_guard<std::mutex> lock(candidate->mutex);
            // Already decoded: it comes back through the event loop like any other, never inside
            // the call that asked for it.
            if (candidate->done)
                QMetaObject::invokeMethod(
                    this,
                    [this, candidate] {
                        if (candidate == m_wanted)
                            handBack(candidate);
                        reap();
                    },
                    Qt::QueuedConnection);
            return;
        }
    }
    m_prefetched.reset();
    m_wanted.reset();
    m_wanted = begin(path, target, drawSize);
}

void PictureLoader::prefetch(const QString &path, QSize target, const PictureHolder::DrawSize &drawSize)
{
    m_prefetched = begin(path, target, drawSize);
}

bool PictureLoader::isLoading() const { return m_wanted != nullptr; }

void PictureLoader::wait()
{
    const std::shared_ptr<Job> job = m_wanted;
    if (!job)
        return;
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        job->ended.wait(lock, [&] { return job->done; });
    }
    handBack(job);
    reap();
}

bool PictureLoader::anyThreadBusy() const
{
    for (const std::shared_ptr<Job> &job : m_jobs) {
        const std::lock_guard<std::mutex> lock(job->mutex);
        if (!job->done)
            return true;
    }
    return false;
}
