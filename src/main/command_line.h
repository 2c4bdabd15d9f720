#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The picture paths given on the command line. Each argument is one word, blanks inside it
// included. An argument made only of blanks and tabs holds no word; it separates words as blanks
// and tabs do in a command text.
struct CommandLineWords {
    QStringList words; // in order, each to be added to the history
    QString current;   // the last word, or empty when no argument held one
};

// nullopt when every argument is empty or blanks only: then the command line changes nothing.
std::optional<CommandLineWords> commandLineWords(const QStringList &arguments);

// The arguments with each word that is no full path made one against the working folder, as the
// long-path expansion of this start would make it; arguments without a word stay as they are.
QStringList absoluteWords(const QStringList &arguments, const QString &workingFolder);

// What the command line asks for before any window exists. Words that begin with "-" are options
// up to a "--", which ends them; a word that begins with "-" and names a file is a picture all the
// same, as file managers hand such names over.
struct CommandLineRequest {
    enum Kind { Run, Help, Version, UnknownOption };
    Kind kind = Run;
    QStringList words; // for Run: the picture words, without the "--"
    QString option;    // for UnknownOption: the word not understood
};

// namesFile tells whether a word names an existing file or folder, relative to the working folder.
CommandLineRequest readCommandLine(const QStringList &arguments, bool (*namesFile)(const QString &));

// The texts the program prints for --help and --version, and the one line for an unknown option.
QString usageText();
QString versionText(int major, int minor, int revision);
QString unknownOptionText(const QString &option);
