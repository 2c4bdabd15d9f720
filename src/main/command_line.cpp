/*
 * Picks the words out of the program's arguments and, separately, makes relative words absolute
 * without asking the file system.
 */
#include "main/command_line.h"

#include "base/blanks.h"

namespace {

bool onlyBlanksAndTabs(const QString &text)
{
    // Empty text passes as well, so it counts as holding no word.
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

} // namespace

std::optional<CommandLineWords> commandLineWords(const QStringList &arguments)
{
    bool anything = false;
    for (const QString &argument : arguments)
        anything = anything || !trimBlanks(argument).isEmpty();
    if (!anything)
        return std::nullopt;

    CommandLineWords result;
    for (const QString &argument : arguments) {
        if (onlyBlanksAndTabs(argument))
            continue;
        // From a, a lone blank and "b c" come the words a and "b c", the latter being current.
        result.words << argument;
        result.current = argument;
    }
    return result;
}

QStringList absoluteWords(const QStringList &arguments, const QString &workingFolder)
{
    // Keeps the number and order of the arguments; under /home, x.bmp becomes /home/x.bmp.
    QStringList words;
    for (const QString &argument : arguments)
        words << (onlyBlanksAndTabs(argument) || argument.startsWith(QLatin1Char('/'))
                      ? argument
                      : workingFolder + QLatin1Char('/') + argument);
    return words;
}
