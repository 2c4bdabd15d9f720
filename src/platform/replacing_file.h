#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// A file written whole or not at all, in place of whatever stands at its path. The content goes to
// a temporary file beside it, which is flushed to disk and then renamed over the path, so a reader
// finds the earlier file or the new one, never a part of it. A symbolic link at the path is replaced
// by the new file and what it points to is left alone (as GLib's g_file_set_contents does): a link
// planted in a shared folder cannot turn the write into one of another file of the user. Qt's
// QSaveFile follows the link and replaces its target instead.
//
// A file that was there keeps its permissions; a new one gets the usual 0666 less the umask.
class ReplacingFile : public QIODevice {
public:
    explicit ReplacingFile(const QString &path);
    // Removes the temporary file unless it was committed.
    ~ReplacingFile() override;

    // Only writing; creates the temporary file. False, with errorString() set, when it cannot.
    bool open(OpenMode mode = WriteOnly) override;
    bool isSequential() const override { return true; }

    // Puts what was written in place of the file. False, with the earlier file left as it was and
    // errorString() naming the cause, when any write failed or the content could not be flushed to
    // disk or put in place.
    bool commit();
    // Drops what was written; the earlier file stays.
    void close() override;

    QString path() const { return m_path; }
    // True once a write has failed; errorString() says why, and commit() will refuse.
    bool writeFailed() const { return m_failed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    // Ends the attempt: closes and removes the temporary file, keeping the first error's text.
    void discard(const QString &why);

    QString m_path;
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_failed = false;
};
