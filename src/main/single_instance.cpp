#include "main/single_instance.h"

#include "main/command_line.h"
#include "main/form1.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The settings file as the system names it, whatever links or spellings lead to its folder.
QString settingsFileKey(const QString &programFolder)
{
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    return (folder.isEmpty() ? programFolder : folder) + QStringLiteral("/Pellavo.ini");
}

} // namespace

SingleInstance::SingleInstance(const QString &programFolder)
    : m_channel(settingsFileKey(programFolder))
{
}

bool SingleInstance::handOver(const QStringList &arguments)
{
    // The window already open has a working folder of its own.
    return m_channel.claim(absoluteWords(arguments, QDir::currentPath())) == InstanceChannel::Role::HandedOver;
}

void SingleInstance::serve(Form1 &form)
{
    QObject::connect(&m_channel, &InstanceChannel::wordsArrived, &form, &Form1::takeCommandLine);
}
