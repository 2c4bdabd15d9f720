#pragma once

#include <QString>

// Desktops that cache pictures by file name keep showing the old content when the same name is set
// again. A FreshName gives the file a new name in its own folder (a hard link, or a copy where links
// are not possible). The names given before stay until the desktop has taken the new one: keep() then
// removes them; without keep() the new name goes again, so a failed set leaves the desktop's current
// picture in place. A set that hands names to several places and fails partway holds each name it has
// handed over, since some place may show it already, and leaves the earlier names alone.
class FreshName {
public:
    explicit FreshName(const QString &path);
    ~FreshName();
    FreshName(const FreshName &) = delete;
    FreshName &operator=(const FreshName &) = delete;

    // The new name, or the original path when no new name could be made.
    QString path() const { return m_fresh.isEmpty() ? m_original : m_fresh; }
    void keep();
    // Keeps the new name without removing the earlier ones.
    void hold() { m_kept = true; }

private:
    QString m_original;
    QString m_fresh;
    bool m_kept = false;
};

// Removes every name a FreshName gave to the file at path, except `keep`.
void removeFreshNames(const QString &path, const QString &keep = QString());
