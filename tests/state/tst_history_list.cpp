/*
 * Changes a history list by appending, batching, inserting, replacing, removing and clearing, then
 * checks its answers and the rows it offers to views. The list can be read from two sides: count,
 * entry and entries speak for its own contents, rowCount and data for what a view gets. The two
 * sides differ while a Batch is open, when appended entries already count and can be found but
 * have no rows yet. hasEntryAtOrBelow answers whether a path is an entry or a folder above one,
 * with or without regard to letter case.
 */
#include "state/history_list.h"

#include <QAbstractItemModelTester>
#include <QTest>

// The history list on its own, as the model the history box shows.
class TestHistoryList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pathOrFolderOfAnEntry_data();
    void pathOrFolderOfAnEntry();
    void questionsIgnoringCaseFollowEveryChange();
    void viewsSeeEveryChange();
};

namespace {

// Reads the texts through the model interface, as a view would, so that comparing them with
// entries() shows whether both sides agree.
QStringList rowsOf(const HistoryList &list)
{
    QStringList rows;
    for (int i = 0; i < list.rowCount(); ++i)
        rows << list.data(list.index(i, 0)).toString();
    return rows;
}

} // namespace

void TestHistoryList::pathOrFolderOfAnEntry_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<bool>("listed");

    const QStringList pics{QStringLiteral("/Pics/sea.jpg.orig.jpg"), QStringLiteral("/Pics/sun/a.jpg")};
    QTest::newRow("the entry itself") << pics << QStringLiteral("/Pics/sun/a.jpg") << false << true;
    // The path is a true prefix of the first entry, but the next character there is a dot and not
    // a slash. A plain prefix comparison would wrongly report it as listed.
    QTest::newRow("another file beginning alike") << pics << QStringLiteral("/Pics/sea.jpg") << false << false;
    QTest::newRow("another file beginning alike, case ignored")
        << pics << QStringLiteral("/PICS/SEA.JPG") << true << false;
    QTest::newRow("a folder beginning alike") << pics << QStringLiteral("/Pics/su") << false << false;
    QTest::newRow("folder of an entry") << pics << QStringLiteral("/Pics/sun") << false << true;
    QTest::newRow("folder of an entry, written with a slash") << pics << QStringLiteral("/Pics/sun/") << false << true;
    QTest::newRow("folder further up") << pics << QStringLiteral("/Pics") << false << true;
    // The root already ends in a slash. Adding another to search below it would give a double
    // slash, with which no entry begins.
    QTest::newRow("the root") << pics << QStringLiteral("/") << false << true;
    // Ignoring case must hold for the folder part as well: /pics/SUN has to match the start of
    // /Pics/sun/a.jpg.
    QTest::newRow("folder of an entry in another case") << pics << QStringLiteral("/pics/SUN") << true << true;
    QTest::newRow("folder in another case, case counting") << pics << QStringLiteral("/pics/SUN") << false << false;
    // A name that sorts between the folder and its contents ("-" and "." come before "/") must not
    // hide them from the search.
    QTest::newRow("folder with neighbours that sort before its contents")
        << QStringList{QStringLiteral("/p/a-b.jpg"), QStringLiteral("/p/a.jpg"), QStringLiteral("/p/a/x.jpg")}
        << QStringLiteral("/p/a") << false << true;
    QTest::newRow("nothing listed") << QStringList{} << QStringLiteral("/Pics") << false << false;
}

// The add rule's question: a path is listed when it is an entry or the folder of one.
void TestHistoryList::pathOrFolderOfAnEntry()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, path);
    QFETCH(bool, ignoreCase);
    QFETCH(bool, listed);
    HistoryList list;
    // Entries go in by append in the row's order; nothing here asks the list to sort them.
    for (const QString &entry : entries)
        list.append(entry);
    QCOMPARE(list.hasEntryAtOrBelow(path, ignoreCase), listed);
}

void TestHistoryList::questionsIgnoringCaseFollowEveryChange()
{
    HistoryList list;
    list.append(QStringLiteral("/A/x.jpg"));
    list.append(QStringLiteral("/B/y.jpg"));
    QVERIFY(!list.hasEntryAtOrBelow(QStringLiteral("/a"), false));
    // Asked once before the removal on purpose: an answer or lookup table kept from this question
    // would be out of date after the next change, and the same question below would show it.
    QVERIFY(list.hasEntryAtOrBelow(QStringLiteral("/a"), true));
    list.removeExact(QStringLiteral("/A/x.jpg"));
    QVERIFY(!list.hasEntryAtOrBelow(QStringLiteral("/a"), true));
    {
        // The entry is asked for while the batch is still open, so the search has to cover entries
        // that wait for their rows.
        HistoryList::Batch batch(list);
        list.append(QStringLiteral("/C/z.jpg"));
        QVERIFY(list.hasEntryAtOrBelow(QStringLiteral("/c/Z.JPG"), true));
    }
    list.insertSorted(QStringLiteral("/D/w.jpg"));
    QVERIFY(list.hasEntryAtOrBelow(QStringLiteral("/d/w.JPG"), true));
    QVERIFY(!list.hasEntryAtOrBelow(QStringLiteral("/d/w.JPG"), false));
    list.replaceAll({QStringLiteral("/E/v.jpg")}, true);
    // Replacing drops all former entries, among them /B/y.jpg, which had been in the list since
    // the start.
    QVERIFY(!list.hasEntryAtOrBelow(QStringLiteral("/b"), true));
    QVERIFY(list.hasEntryAtOrBelow(QStringLiteral("/e"), true));
    list.clear();
    QVERIFY(!list.hasEntryAtOrBelow(QStringLiteral("/e"), true));
    QVERIFY(!list.hasEntryAtOrBelow(QStringLiteral("/E"), false));
}

void TestHistoryList::viewsSeeEveryChange()
{
    // Qt's model tester fails the test on any change the model does not announce as views expect.
    HistoryList list;
    // Attached while the list is still empty, so it watches each change from the first one on.
    // Being declared after the list, it is also destroyed before it.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.append(QStringLiteral("/b.jpg"));
    // The same path a second time is kept: the list holds two equal entries, which the count of 4
    // and the removal below rely on.
    list.append(QStringLiteral("/b.jpg"));
    {
        HistoryList::Batch batch(list);
        list.append(QStringLiteral("/c.jpg"));
        list.append(QStringLiteral("/a.jpg"));
        // Waiting entries count for the list, not yet for the views.
        QCOMPARE(list.count(), 4);
        // Waiting entries follow those already shown: the two /b.jpg are 0 and 1, /c.jpg is 2 and
        // /a.jpg is 3.
        QCOMPARE(list.entry(3), QStringLiteral("/a.jpg"));
        QCOMPARE(list.rowCount(), 2);
    }
    // The batch ended with its scope, and the two waiting entries must have become rows by now.
    QCOMPARE(rowsOf(list), list.entries());
    list.removeExact(QStringLiteral("/b.jpg"));
    // One call removed both copies of /b.jpg, and the others kept the order in which they were
    // appended.
    QCOMPARE(rowsOf(list), (QStringList{QStringLiteral("/c.jpg"), QStringLiteral("/a.jpg")}));
    list.replaceAll({QStringLiteral("/a.jpg"), QStringLiteral("/c.jpg")}, true);
    // The list has to be in order before a sorted insertion, hence the replacement above with
    // entries already sorted. The new path must then land between the two.
    list.insertSorted(QStringLiteral("/b.jpg"));
    QCOMPARE(rowsOf(list), (QStringList{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg")}));
    QVERIFY(list.isSorted());
    list.clear();
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.count(), 0);
}

QTEST_GUILESS_MAIN(TestHistoryList)
#include "tst_history_list.moc"
