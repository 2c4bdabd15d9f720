#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// What a desktop showed before Pellavo first gave it a wallpaper, kept in a small file of the user's so
// that a removal, in this run or a later one, gives it back. One entry per desktop: saved at the first
// set while none is kept, dropped once a removal has given it back, so the next set saves afresh what
// the user has then.
class SavedBackground {
public:
    // file holds the entries of every desktop; desktop names this one's.
    SavedBackground(QString file, QString desktop);

    // desktop-background.json in the user's data folder for Pellavo.
    static QString defaultFile();

    // The saved entry; nullopt when none is kept (or the file cannot be read as one of ours).
    std::optional<QJsonObject> load() const;
    // Keeps the entry, written whole. A failure is logged.
    bool save(const QJsonObject &entry) const;
    // Drops the entry. A failure is logged.
    bool forget() const;

private:
    bool write(const QJsonObject &all) const;
    QJsonObject all() const;

    QString m_file;
    QString m_desktop;
};
