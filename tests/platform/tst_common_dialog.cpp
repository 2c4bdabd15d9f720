/*
 * Runs CommonDialog on FakeDialogs, which hands out scripted answers and records the requests it
 * receives, so no window opens. The cases cover what stays in FileName and Color over several
 * calls, what a request carries, and how a filter string is translated for Qt.
 */
#include "platform/common_dialog.h"
#include "test_platform.h"

#include <QDir>
#include <QTest>

class TestCommonDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileNameKeptAfterCancel();
    void colorKeptAfterCancel();
    void opensInRootThenInFileNamesFolder();
    void saveAsksForDefaultSuffix();
    void filter_data();
    void filter();
};

void TestCommonDialog::fileNameKeptAfterCancel()
{
    FakeDialogs dialogs;
    CommonDialog dialog(dialogs, nullptr);
    // Taken in order, one per ShowOpen, with nullopt standing for a cancel. The first cancel must
    // leave FileName empty, the last must keep the earlier choice.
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
    // Red sits in the lowest byte: 0x40 + 0x80 * 256 + 0xC0 * 65536 = 12615744.
    QCOMPARE(dialog.Color, ColorValue(12615744));
    dialog.ShowColor();
    QCOMPARE(dialog.Color, ColorValue(12615744));
}

void TestCommonDialog::opensInRootThenInFileNamesFolder()
{
    FakeDialogs dialogs;
    CommonDialog dialog(dialogs, nullptr);
    dialog.DialogTitle = QStringLiteral("壁紙の選択");
    dialogs.fileAnswers = {QStringLiteral("/pics/summer/a.jpg"), std::nullopt};
    dialog.ShowOpen();
    dialog.ShowOpen();
    QCOMPARE(dialogs.requests.size(), 2);
    // FileName is still empty at the first call, so the root is used; the second starts in the
    // folder of the file just chosen.
    QCOMPARE(dialogs.requests.at(0).folder, QDir::rootPath());
    QCOMPARE(dialogs.requests.at(0).title, QStringLiteral("壁紙の選択"));
    QCOMPARE(dialogs.requests.at(1).folder, QStringLiteral("/pics/summer"));
}

void TestCommonDialog::saveAsksForDefaultSuffix()
{
    FakeDialogs dialogs;
    CommonDialog dialog(dialogs, nullptr);
    dialog.DefaultExt = QStringLiteral(".bmp");
    dialog.ShowSave();
    // The leading dot of DefaultExt is dropped. No answer is scripted, since only the request
    // matters.
    QCOMPARE(dialogs.requests.constFirst().defaultSuffix, QStringLiteral("bmp"));
}

void TestCommonDialog::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    // Label and patterns alternate between bars. Semicolons become blanks, and each letter becomes
    // a pair, so *.bmp turns into *.[bB][mM][pP] and matches .BMP too. The pattern *.* becomes *,
    // which also takes names without a dot.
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
