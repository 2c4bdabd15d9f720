#pragma once

#include <QString>

// Makes a folder unwritable for as long as the object lives. Its mode becomes read and search only;
// when the tests run as root, who writes anywhere, the process also takes an unprivileged effective
// user until the object goes. The folder's parents must be open to others (a QTemporaryDir under /tmp
// is), so that files in it can still be looked at.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString &folder);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;

    // False when the folder could not be made unwritable; the test cannot show anything then.
    bool isActive() const { return m_active; }

private:
    QString m_folder;
    bool m_active = false;
    bool m_droppedRoot = false;
};
