/*
 * Takes write permission from a folder for one object's lifetime and restores it afterwards,
 * changing the effective user where root would ignore the mode.
 */
#include "unwritable_folder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

} // namespace

UnwritableFolder::UnwritableFolder(const QString &folder)
    : m_folder(folder)
{
    // Comes before the user change, because Nobody could not chmod a folder it does not own.
    if (::chmod(QFile::encodeName(folder).constData(), 0555) != 0)
        return;
    if (::geteuid() == 0) {
        if (::seteuid(Nobody) != 0)
            return;
        m_droppedRoot = true;
    }
    // Asked as the effective user, the one that file operations are checked against.
    m_active = ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) != 0;
}

UnwritableFolder::~UnwritableFolder()
{
    // Root returns first, for the same reason.
    if (m_droppedRoot && ::seteuid(0) != 0)
        qFatal("could not take back the root user after a read-only folder test");
    ::chmod(QFile::encodeName(m_folder).constData(), 0700);
}
