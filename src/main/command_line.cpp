/*
 * Sorts command-line arguments into a request for help, the version, an unknown option or a list
 * of words, and supplies the texts for the first three. Separate functions make relative words
 * absolute and drop blank ones while noting the last kept. No state is held between calls; the
 * test for a file arrives as a function pointer.
 */
#include "main/command_line.h"

#include "base/blanks.h"

namespace {

// An empty text passes too, as the loop meets no character to reject.
bool onlyBlanksAndTabs(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

} // namespace

std::optional<CommandLineWords> commandLineWords(const QStringList &arguments)
{
    // Trims spaces but not tabs: a lone " " gives nullopt, while a lone tab gives a result with no
    // words.
    bool anything = false;
    for (const QString &argument : arguments)
        anything = anything || !trimBlanks(argument).isEmpty();
    if (!anything)
        return std::nullopt;

    CommandLineWords result;
    for (const QString &argument : arguments) {
        if (onlyBlanksAndTabs(argument))
            continue;
        result.words << argument;
        result.current = argument;
    }
    return result;
}

QStringList absoluteWords(const QStringList &arguments, const QString &workingFolder)
{
    QStringList words;
    // Blank words stay unprefixed, so commandLineWords can still recognise and skip them.
    for (const QString &argument : arguments)
        words << (onlyBlanksAndTabs(argument) || argument.startsWith(QLatin1Char('/'))
                      ? argument
                      : workingFolder + QLatin1Char('/') + argument);
    return words;
}

CommandLineRequest readCommandLine(const QStringList &arguments, bool (*namesFile)(const QString &))
{
    CommandLineRequest request;
    bool options = true;
    for (const QString &argument : arguments) {
        // Only the first "--" is dropped; a later one is kept as a word.
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(QLatin1Char('-'))) {
            // The first deciding option wins: "--version --help" yields Version.
            if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                request.kind = CommandLineRequest::Help;
                return request;
            }
            if (argument == QLatin1String("--version")) {
                request.kind = CommandLineRequest::Version;
                return request;
            }
            // A word such as "-a.png" is kept if namesFile accepts it.
            if (!namesFile(argument)) {
                request.kind = CommandLineRequest::UnknownOption;
                request.option = argument;
                return request;
            }
        }
        request.words << argument;
    }
    return request;
}

QString usageText()
{
    return QStringLiteral("使い方: pellavo [オプション] [画像ファイル...]\n"
                          "画像を画面の大きさに合わせ、余白を塗りつぶして壁紙にします。\n"
                          "指定した画像はすべてファイル履歴に入り、最後の画像が表示されます。\n"
                          "\n"
                          "オプション:\n"
                          "  -h, --help     この説明を表示して終了します\n"
                          "      --version  バージョンを表示して終了します\n"
                          "  --             これより後の語はすべて画像ファイルとして扱います\n"
                          "\n"
                          "詳しくは man pellavo、またはﾍﾙﾌﾟ メニューのトピックの検索をご覧ください。\n");
}

QString versionText(int major, int minor, int revision)
{
    return QStringLiteral("Pellavo %1.%2.%3\n").arg(major).arg(minor).arg(revision);
}

QString unknownOptionText(const QString &option)
{
    // A single arg() call leaves any "%1" inside the option as typed.
    return QStringLiteral("pellavo: 不明なオプションです: %1 (使い方は pellavo --help で表示されます)\n").arg(option);
}
