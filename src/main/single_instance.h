#pragma once

#include "platform/instance_channel.h"

#include <QString>
#include <QStringList>

class Form1;

// One window per settings file. A later start of the program with the same settings file hands its
// command line to the window already open, which takes it as its own and comes to the front, and
// ends; so two windows never overwrite each other's history. Copies of the program in folders of
// their own keep settings files of their own and stay apart.
class SingleInstance {
public:
    explicit SingleInstance(const QString &programFolder);

    // True when a window for the same settings file was open and took the command line: this start
    // is done.
    bool handOver(const QStringList &arguments);
    // From now on the command lines of later starts go to the window.
    void serve(Form1 &form);

private:
    InstanceChannel m_channel;
};
