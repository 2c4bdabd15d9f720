#include "state/history_list.h"
#include "state/text_order.h"
#include "main/form1.h"
#include "memory_file_system.h"
#include "widgets/image_control.h"
#include "test_platform.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace {

// The machine's file system, answering as one that finds names in any letter case (a FAT stick) or
// as one where case tells names apart (ext4), whatever the test folder really lies on.
class CaseFileSystem : public PosixFileSystem {
public:
    bool ignores = true;
    bool ignoresCase(const QString &) const override { return ignores; }
};

void setSortMark(Form1 &form, bool on)
{
    if (form.IDM_SORT->isChecked() != on)
        form.IDM_SORT->trigger();
}

} // namespace

// The add rule, sorting, delete and clear of the history box, on paths that name nothing (so the
// long-path expansion leaves them as written) unless a test builds a file system of its own.
class TestForm1History : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addRule_data();
    void addRule();
    void addStoresTheExpandedForm();
    void twoFilesDifferingInCaseOnly();
    void sortedAddsGiveTheOrderOfAFullSort();
    void orderIgnoresCase_data();
    void orderIgnoresCase();
    void sortCommand();
    void sortingAnEmptyListKeepsTheEditText();
    void deleteRemovesTheCurrentEntry_data();
    void deleteRemovesTheCurrentEntry();
    void clearEmptiesListAndEditText();
    void removingAnEarlierEntryKeepsTheEditText();
};

void TestForm1History::addRule_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("ignoresCase");

    const QString sea = QStringLiteral("/Pics/sea.jpg");
    const QString bak = QStringLiteral("/Pics/sea.jpg.bak");
    QTest::newRow("same path") << QStringList{sea} << sea << false << QStringList{sea} << true;
    QTest::newRow("same path, other case")
        << QStringList{sea} << QStringLiteral("/PICS/Sea.JPG") << false << QStringList{sea} << true;
    // Another file whose name begins with the path's is no reason to leave the picture out.
    QTest::newRow("entry begins with the path") << QStringList{bak} << sea << false << QStringList{bak, sea} << true;
    // Plain ASCII and other text are folded by different means; the keys must still agree.
    QTest::newRow("accented entry begins with an ASCII path in another case")
        << QStringList{QStringLiteral("/Pics/sea.jpg/Été.jpg")} << QStringLiteral("/PICS/SEA.JPG") << false
        << QStringList{QStringLiteral("/Pics/sea.jpg/Été.jpg")} << true;
    QTest::newRow("accented path, ASCII entry in another case")
        << QStringList{QStringLiteral("/PICS/ÉTÉ/SEA.JPG")} << QStringLiteral("/pics/été/sea.jpg") << false
        << QStringList{QStringLiteral("/PICS/ÉTÉ/SEA.JPG")} << true;
    QTest::newRow("path begins with the entry") << QStringList{sea} << bak << false << QStringList{sea, bak} << true;
    QTest::newRow("folder of listed entries")
        << QStringList{sea, QStringLiteral("/Pics/sun.jpg")} << QStringLiteral("/pics") << false
        << QStringList{sea, QStringLiteral("/Pics/sun.jpg")} << true;
    QTest::newRow("empty path") << QStringList{sea} << QString() << false << QStringList{sea} << true;
    QTest::newRow("mark off: at the end")
        << QStringList{QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg")} << QStringLiteral("/a.jpg") << false
        << QStringList{QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg"), QStringLiteral("/a.jpg")} << true;
    QTest::newRow("mark on: in its place")
        << QStringList{QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg")} << QStringLiteral("/a.jpg") << true
        << QStringList{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg")} << true;
    QTest::newRow("mark on: a refused add")
        << QStringList{QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg")} << QStringLiteral("/B.JPG") << true
        << QStringList{QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg")} << true;
    QTest::newRow("Japanese, other width of the same letters")
        << QStringList{QStringLiteral("/写真/ﾌｧｲﾙ.jpg")} << QStringLiteral("/写真/ファイル.jpg") << false
        << QStringList{QStringLiteral("/写真/ﾌｧｲﾙ.jpg"), QStringLiteral("/写真/ファイル.jpg")} << true;
    // Where letter case tells names apart, a name in another case is another file.
    QTest::newRow("same path, other case, case counting")
        << QStringList{sea} << QStringLiteral("/PICS/Sea.JPG") << false
        << QStringList{sea, QStringLiteral("/PICS/Sea.JPG")} << false;
    QTest::newRow("Case.jpg and case.jpg, case counting")
        << QStringList{QStringLiteral("/p/Case.jpg")} << QStringLiteral("/p/case.jpg") << false
        << QStringList{QStringLiteral("/p/Case.jpg"), QStringLiteral("/p/case.jpg")} << false;
    QTest::newRow("entry begins with the path in another case, case counting")
        << QStringList{bak} << QStringLiteral("/Pics/SEA.jpg") << false
        << QStringList{bak, QStringLiteral("/Pics/SEA.jpg")} << false;
    QTest::newRow("entry begins with the path, case counting")
        << QStringList{bak} << sea << false << QStringList{bak, sea} << false;
    QTest::newRow("folder of a listed entry, case counting")
        << QStringList{sea} << QStringLiteral("/Pics") << false << QStringList{sea} << false;
    QTest::newRow("mark on: other case, case counting")
        << QStringList{QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg")} << QStringLiteral("/B.JPG") << true
        << QStringList{QStringLiteral("/b.jpg"), QStringLiteral("/B.JPG"), QStringLiteral("/c.jpg")} << false;
    QTest::newRow("same path, case counting") << QStringList{sea} << sea << false << QStringList{sea} << false;
}

void TestForm1History::addRule()
{
    QFETCH(QStringList, before);
    QFETCH(QString, path);
    QFETCH(bool, sorted);
    QFETCH(QStringList, after);
    QFETCH(bool, ignoresCase);
    TestPlatform test;
    CaseFileSystem files;
    files.ignores = ignoresCase;
    Platform platform = test.platform();
    platform.fileSystem = &files;
    Form1 form(platform);
    for (const QString &entry : before)
        form.AddComboList(entry);
    QCOMPARE(entriesOf(form.Combo1), before);
    form.Combo1->setEditText(QStringLiteral("typed"));
    // The mark is switched on after filling, so `before` is in the order given until then; a sort
    // happens at the switch.
    if (sorted) {
        setSortMark(form, true);
        QCOMPARE(entriesOf(form.Combo1), sortedTexts(before));
    }
    const QString passed = path;
    form.AddComboList(path);
    QCOMPARE(path, passed);
    QCOMPARE(entriesOf(form.Combo1), after);
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("typed"));
    QVERIFY(!form.IDM_CLEAR->isEnabled());
}

void TestForm1History::addStoresTheExpandedForm()
{
    MemoryFileSystem files;
    files.addFolder(QStringLiteral("/Photo Album"));
    files.addAlias(QStringLiteral("/Photo Album"), QStringLiteral("PHOTOA~1"));
    files.addFile(QStringLiteral("/Photo Album/Beach Sunset.jpg"));
    files.addAlias(QStringLiteral("/Photo Album/Beach Sunset.jpg"), QStringLiteral("BEACHS~1.JPG"));
    TestPlatform test;
    Platform platform = test.platform();
    platform.fileSystem = &files;
    Form1 form(platform);

    form.AddComboList(QStringLiteral("/PHOTOA~1/BEACHS~1.JPG"));
    QCOMPARE(entriesOf(form.Combo1), QStringList{QStringLiteral("/Photo Album/Beach Sunset.jpg")});
    // The alias of a listed picture, or its name in another case, adds nothing more.
    form.AddComboList(QStringLiteral("/photo album/BEACHS~1.JPG"));
    form.AddComboList(QStringLiteral("/Photo Album/beach sunset.jpg"));
    QCOMPARE(form.Combo1->count(), 1);
}

void TestForm1History::twoFilesDifferingInCaseOnly()
{
    // Two pictures on this machine's own file system, where they are two files.
    TestPlatform test;
    const QString upper = writePicture(test.path(QStringLiteral("Case.bmp")), solidPicture(8, 6, Qt::red));
    const QString lower = writePicture(test.path(QStringLiteral("case.bmp")), solidPicture(8, 6, Qt::blue));
    QVERIFY(!test.fileSystem.ignoresCase(lower));
    Form1 form(test.platform());
    form.Form_Load();
    for (const QString &picture : {upper, lower}) {
        form.AddComboList(picture);
        form.GetFile(picture);
    }
    QCOMPARE(entriesOf(form.Combo1), (QStringList{upper, lower}));
    QCOMPARE(form.currentFile(), lower);
}

void TestForm1History::sortedAddsGiveTheOrderOfAFullSort()
{
    // Names where a sorted insert can go wrong: case, digits, punctuation, accents written composed
    // and decomposed (equal in the locale's order, so they must keep the order they came in).
    const QStringList names{
        QStringLiteral("/p/Zebra.jpg"),   QStringLiteral("/p/apple.jpg"),  QStringLiteral("/p/é.jpg"),
        QStringLiteral("/p/e\u0301.jpg"), QStringLiteral("/p/10.jpg"),     QStringLiteral("/p/9.jpg"),
        QStringLiteral("/p/Éclair.jpg"),  QStringLiteral("/p/_x.jpg"),     QStringLiteral("/p/写真.jpg"),
        QStringLiteral("/p/ｱ.jpg"),       QStringLiteral("/p/ア.jpg"),     QStringLiteral("/p/banana.jpg"),
        QStringLiteral("/P/Apple2.jpg"),  QStringLiteral("/p/a b.jpg"),    QStringLiteral("/p/a-b.jpg"),
        QStringLiteral("/p/eclair.jpg"),  QStringLiteral("/p/ZEBRA2.jpg"), QStringLiteral("/p/#1.jpg"),
    };
    TestPlatform test;
    Form1 sortedAdds(test.platform());
    setSortMark(sortedAdds, true);
    for (const QString &name : names)
        sortedAdds.AddComboList(name);

    QCOMPARE(entriesOf(sortedAdds.Combo1), sortedTexts(names));
    // The same adds with the mark off and one sort at the end give the same order.
    Form1 sortedOnce(test.platform());
    for (const QString &name : names)
        sortedOnce.AddComboList(name);
    setSortMark(sortedOnce, true);
    QCOMPARE(entriesOf(sortedAdds.Combo1), entriesOf(sortedOnce.Combo1));
    const int composed = entriesOf(sortedAdds.Combo1).indexOf(QStringLiteral("/p/é.jpg"));
    QCOMPARE(entriesOf(sortedAdds.Combo1).indexOf(QStringLiteral("/p/e\u0301.jpg")), composed + 1);
}

void TestForm1History::orderIgnoresCase_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("capitals among small letters")
        << QStringList{QStringLiteral("/c.jpg"), QStringLiteral("/B.jpg"), QStringLiteral("/a.jpg")}
        << QStringList{QStringLiteral("/a.jpg"), QStringLiteral("/B.jpg"), QStringLiteral("/c.jpg")};
    QTest::newRow("folders by name") << QStringList{QStringLiteral("/Zoo/a.jpg"), QStringLiteral("/art/b.jpg")}
                                     << QStringList{QStringLiteral("/art/b.jpg"), QStringLiteral("/Zoo/a.jpg")};
}

void TestForm1History::orderIgnoresCase()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    QCOMPARE(sortedTexts(given), expected);
}

void TestForm1History::sortCommand()
{
    TestPlatform test;
    Form1 form(test.platform());
    const QStringList given{QStringLiteral("/c.jpg"), QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")};
    for (const QString &path : given)
        form.AddComboList(path);
    form.Combo1->setEditText(QStringLiteral("/typed"));
    QVERIFY(!form.IDM_SORT->isChecked());

    form.IDM_SORT->trigger();
    QVERIFY(form.IDM_SORT->isChecked());
    const QStringList sorted{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg")};
    QCOMPARE(entriesOf(form.Combo1), sorted);
    QCOMPARE(entriesOf(form.Combo2), sorted);
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("/typed"));

    // Off: the sorted order stays and new paths go to the end.
    form.IDM_SORT->trigger();
    QVERIFY(!form.IDM_SORT->isChecked());
    QCOMPARE(entriesOf(form.Combo1), sorted);
    form.AddComboList(QStringLiteral("/0.jpg"));
    QCOMPARE(entriesOf(form.Combo1).constLast(), QStringLiteral("/0.jpg"));

    // On again: sorts at once.
    form.IDM_SORT->trigger();
    QCOMPARE(entriesOf(form.Combo1).constFirst(), QStringLiteral("/0.jpg"));
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("/typed"));
    // The command states are the sort command's business no more than the add's.
    QVERIFY(!form.IDM_CLEAR->isEnabled());
    QVERIFY(!form.IDM_DELETE->isEnabled());
}

void TestForm1History::sortingAnEmptyListKeepsTheEditText()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.Combo1->setEditText(QStringLiteral("/typed"));
    form.IDM_SORT->trigger();
    QCOMPARE(form.Combo1->count(), 0);
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("/typed"));
}

void TestForm1History::deleteRemovesTheCurrentEntry_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<bool>("removed");
    QTest::newRow("entry equal to the current picture") << QStringLiteral("current.bmp") << true;
    QTest::newRow("entry differs in letter case only") << QStringLiteral("CURRENT.bmp") << false;
}

void TestForm1History::deleteRemovesTheCurrentEntry()
{
    QFETCH(QString, listed);
    QFETCH(bool, removed);
    TestPlatform test;
    writePicture(test.path(QStringLiteral("current.bmp")), solidPicture(8, 6, Qt::red));
    const QString other = writePicture(test.path(QStringLiteral("other.bmp")), solidPicture(8, 6, Qt::blue));
    Form1 form(test.platform());
    form.state().xx = 64;
    form.state().yy = 48;
    form.AddComboList(other);
    form.AddComboList(test.path(listed));
    // Loading the picture by its stored name makes it current; the listed name may differ in case.
    form.GetFile(test.path(QStringLiteral("current.bmp")));
    QCOMPARE(form.currentFile(), test.path(QStringLiteral("current.bmp")));
    QVERIFY(form.IDM_DELETE->isEnabled());

    form.IDM_DELETE->trigger();
    QCOMPARE(form.Combo1->count(), removed ? 1 : 2);
    QCOMPARE(form.Combo1->itemText(0), other);
    QCOMPARE(form.Combo1->currentText(), QString());
    QVERIFY(form.Image1->isHidden());
    QCOMPARE(form.currentFile(), test.path(QStringLiteral("current.bmp")));
    // The list still has entries: clear stays on, the picture commands go off.
    QVERIFY(form.IDM_CLEAR->isEnabled());
    QVERIFY(!form.IDM_DELETE->isEnabled());
    QVERIFY(!form.IDM_SAVE->isEnabled());
    QVERIFY(!form.SetBtn->isEnabled());
}

void TestForm1History::clearEmptiesListAndEditText()
{
    TestPlatform test;
    const QString picture = writePicture(test.path(QStringLiteral("p.bmp")), solidPicture(8, 6, Qt::red));
    Form1 form(test.platform());
    form.state().xx = 64;
    form.state().yy = 48;
    form.AddComboList(QStringLiteral("/x/a.jpg"));
    form.AddComboList(picture);
    form.GetFile(picture);
    form.IDM_SORT->trigger();
    QVERIFY(form.IDM_CLEAR->isEnabled());

    form.IDM_CLEAR->trigger();
    QCOMPARE(form.Combo1->count(), 0);
    QCOMPARE(form.Combo1->currentText(), QString());
    QVERIFY(form.Image1->isHidden());
    QVERIFY(!form.IDM_CLEAR->isEnabled());
    QVERIFY(!form.IDM_DELETE->isEnabled());
    QVERIFY(!form.SetBtn->isEnabled());
    QCOMPARE(form.currentFile(), picture);
    QVERIFY(form.IDM_SORT->isChecked());
    // The cleared list forgets its entries for the add rule too.
    form.AddComboList(picture);
    QCOMPARE(entriesOf(form.Combo1), QStringList{picture});
}

void TestForm1History::removingAnEarlierEntryKeepsTheEditText()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.AddComboList(QStringLiteral("/x/gone.jpg"));
    form.AddComboList(QStringLiteral("/x/b.jpg"));
    form.Combo1->setCurrentIndex(1);
    form.Combo1->setEditText(QStringLiteral("/x/typed"));
    // A failed load takes its entry out, here the one before Qt's current item.
    form.GetFile(QStringLiteral("/x/gone.jpg"));
    QCOMPARE(entriesOf(form.Combo1), QStringList{QStringLiteral("/x/b.jpg")});
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("/x/gone.jpg"));
    // Gone from the add rule's index as well: it can be added again.
    form.AddComboList(QStringLiteral("/x/gone.jpg"));
    QCOMPARE(form.Combo1->count(), 2);
}

QTEST_MAIN(TestForm1History)
#include "tst_form1_history.moc"
