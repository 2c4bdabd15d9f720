/*
 * Checks CommonDialog through FakeDialogs, which hands out queued answers and records each
 * request, so no window opens. An empty optional in the queue plays a cancelled dialog. The tests
 * follow FileName and Color from one call to the next on the same object, since an accepted answer
 * also decides where the next dialog opens. The static helpers picturesFolder and qtFilter are
 * checked from tables, the first with HOME and XDG_CONFIG_HOME pointed at temporary folders.
 */
#include "platform/common_dialog.h"
#include "test_platform.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class TestCommonDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileNameKeptAfterCancel();
    void colorKeptAfterCancel();
    void opensInRootThenInFileNamesFolder();
    void picturesFolder_data();
    void picturesFolder();
    void saveAsksForDefaultSuffix();
    void filter_data();
    void filter();
};

void TestCommonDialog::fileNameKeptAfterCancel()
{
    FakeDialogs dialogs;
    CommonDialog dialog(dialogs, nullptr);
    // Answers are used up in order, one for each ShowOpen: cancel, choose, cancel. That covers a
    // cancel with nothing chosen yet, which leaves FileName empty, and one after a choice, which
    // must not clear it.
    dialogs.fileAnswers = {std::nullopt, QStringLiteral("/pics/a.jpg"), std::nullopt};
    dialog.ShowOpen();
    QCOMPARE(dialog.FileName, QString());
    dialog.ShowOpen();
    QCOMPARE(dialog.FileName, QStringLiteral("/pics/a.jpg"));
    dialog.ShowOpen();
    QCOMPARE(dialog.FileName, QStringLiteral("/pics/a.jpg"));
}

void TestCommonDialog::colorKeptAfterCancel()
{
    FakeDialogs dialogs;
    CommonDialog dialog(dialogs, nullptr);
    QCOMPARE(dialog.Color, ColorValue(0));
    dialogs.colorAnswers = {QColor(0x40, 0x80, 0xC0), std::nullopt};
    dialog.ShowColor();
    // Red sits in the lowest byte: 0x40 + 0x80 * 256 + 0xC0 * 65536 = 64 + 32768 + 12582912 =
    // 12615744.
    QCOMPARE(dialog.Color, ColorValue(12615744));
    dialog.ShowColor();
    QCOMPARE(dialog.Color, ColorValue(12615744));
}

void TestCommonDialog::opensInRootThenInFileNamesFolder()
{
    FakeDialogs dialogs;
    CommonDialog dialog(dialogs, nullptr);
    dialog.DialogTitle = QStringLiteral("壁紙の選択");
    // The second dialog is cancelled, but its request is recorded all the same, and the folder in
    // it is what the test needs.
    dialogs.fileAnswers = {QStringLiteral("/pics/summer/a.jpg"), std::nullopt};
    dialog.ShowOpen();
    dialog.ShowOpen();
    QCOMPARE(dialogs.requests.size(), 2);
    // FileName is still empty at the first call, so there is no folder to take from it.
    QCOMPARE(dialogs.requests.at(0).folder, QDir::rootPath());
    QCOMPARE(dialogs.requests.at(0).title, QStringLiteral("壁紙の選択"));
    QCOMPARE(dialogs.requests.at(1).folder, QStringLiteral("/pics/summer"));
}

void TestCommonDialog::picturesFolder_data()
{
    QTest::addColumn<QString>("userDirs");    // the desktop's user-dirs.dirs, empty for none
    QTest::addColumn<QStringList>("folders"); // made under the home folder
    QTest::addColumn<QString>("expected");    // under the home folder; empty for the home folder itself
    // Both folders exist in this row, so the one named by the desktop has to win over the usual
    // Pictures.
    QTest::newRow("named and there") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                     << QStringList{"Bilder", "Pictures"} << "Bilder";
    QTest::newRow("named, not there") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n" << QStringList{} << QString();
    QTest::newRow("unnamed, the usual folder") << QString() << QStringList{"Pictures"} << "Pictures";
    QTest::newRow("unnamed, none") << QString() << QStringList{} << QString();
}

void TestCommonDialog::picturesFolder()
{
    QFETCH(QString, userDirs);
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    QTemporaryDir home;
    QTemporaryDir config;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Runs on early returns from QVERIFY and QCOMPARE too, so later tests get the old values back.
    // Being declared after the temporary folders, it is destroyed before them, and the variables
    // stop naming the folders before these are deleted.
    auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The file goes out of scope at the end of this block, which flushes and closes it before
    // picturesFolder looks for it.
    if (!userDirs.isEmpty()) {
        QFile file(config.filePath(QStringLiteral("user-dirs.dirs")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(userDirs.toUtf8());
    }
    for (const QString &folder : folders)
        QVERIFY(QDir(home.path()).mkpath(folder));
    QCOMPARE(CommonDialog::picturesFolder(), expected.isEmpty() ? home.path() : home.filePath(expected));
}

void TestCommonDialog::saveAsksForDefaultSuffix()
{
    FakeDialogs dialogs;
    CommonDialog dialog(dialogs, nullptr);
    // The suffix is given with its dot, and the request must carry it without: .bmp becomes bmp.
    dialog.DefaultExt = QStringLiteral(".bmp");
    dialog.ShowSave();
    QCOMPARE(dialogs.requests.constFirst().defaultSuffix, QStringLiteral("bmp"));
}

void TestCommonDialog::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    // Input is description and patterns in turn, split by bars; output joins the pairs with two
    // semicolons. Patterns are split at semicolons and each letter becomes a pair, so *.bmp turns
    // into *.[bB][mM][pP] and matches either case. The pattern *.* becomes *, which also takes
    // names without a dot. Brackets and commas in the description stay as they are.
    QTest::newRow("open") << "イメージファイル (*.bmp,*.gif,*.jpg)|*.bmp;*.gif;*.jpg|すべてのファイル(*.*)|*.*"
                          << "イメージファイル (*.bmp,*.gif,*.jpg) (*.[bB][mM][pP] *.[gG][iI][fF] *.[jJ][pP][gG]);;"
                             "すべてのファイル(*.*) (*)";
    QTest::newRow("save") << "ビットマップ(*.bmp)|*.bmp"
                          << "ビットマップ(*.bmp) (*.[bB][mM][pP])";
}

void TestCommonDialog::filter()
{
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(CommonDialog::qtFilter(filter), qt);
}

QTEST_GUILESS_MAIN(TestCommonDialog)
#include "tst_common_dialog.moc"
