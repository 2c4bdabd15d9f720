#include "state/history_list.h"

#include <QAbstractItemModelTester>
#include <QTest>

// The history list on its own, as the model the history box shows.
class TestHistoryList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void questionsIgnoringCaseFollowEveryChange();
    void viewsSeeEveryChange();
};

namespace {

QStringList rowsOf(const HistoryList &list)
{
    QStringList rows;
    for (int i = 0; i < list.rowCount(); ++i)
        rows << list.data(list.index(i, 0)).toString();
    return rows;
}

} // namespace

void TestHistoryList::questionsIgnoringCaseFollowEveryChange()
{
    HistoryList list;
    list.append(QStringLiteral("/A/x.jpg"));
    list.append(QStringLiteral("/B/y.jpg"));
    QVERIFY(!list.hasEntryBeginningWith(QStringLiteral("/a"), false));
    QVERIFY(list.hasEntryBeginningWith(QStringLiteral("/a"), true));
    list.removeExact(QStringLiteral("/A/x.jpg"));
    QVERIFY(!list.hasEntryBeginningWith(QStringLiteral("/a"), true));
    {
        HistoryList::Batch batch(list);
        list.append(QStringLiteral("/C/z.jpg"));
        QVERIFY(list.hasEntryBeginningWith(QStringLiteral("/c/Z"), true));
    }
    list.insertSorted(QStringLiteral("/D/w.jpg"));
    QVERIFY(list.hasEntryBeginningWith(QStringLiteral("/d/w.JPG"), true));
    QVERIFY(!list.hasEntryBeginningWith(QStringLiteral("/d/w.JPG"), false));
    list.replaceAll({QStringLiteral("/E/v.jpg")}, true);
    QVERIFY(!list.hasEntryBeginningWith(QStringLiteral("/b"), true));
    QVERIFY(list.hasEntryBeginningWith(QStringLiteral("/e"), true));
    list.clear();
    QVERIFY(!list.hasEntryBeginningWith(QStringLiteral("/e"), true));
    QVERIFY(!list.hasEntryBeginningWith(QStringLiteral("/E"), false));
}

void TestHistoryList::viewsSeeEveryChange()
{
    // Qt's model tester fails the test on any change the model does not announce as views expect.
    HistoryList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.append(QStringLiteral("/b.jpg"));
    list.append(QStringLiteral("/b.jpg"));
    {
        HistoryList::Batch batch(list);
        list.append(QStringLiteral("/c.jpg"));
        list.append(QStringLiteral("/a.jpg"));
        // Waiting entries count for the list, not yet for the views.
        QCOMPARE(list.count(), 4);
        QCOMPARE(list.entry(3), QStringLiteral("/a.jpg"));
        QCOMPARE(list.rowCount(), 2);
    }
    QCOMPARE(rowsOf(list), list.entries());
    list.removeExact(QStringLiteral("/b.jpg"));
    QCOMPARE(rowsOf(list), (QStringList{QStringLiteral("/c.jpg"), QStringLiteral("/a.jpg")}));
    list.replaceAll({QStringLiteral("/a.jpg"), QStringLiteral("/c.jpg")}, true);
    list.insertSorted(QStringLiteral("/b.jpg"));
    QCOMPARE(rowsOf(list), (QStringList{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg")}));
    QVERIFY(list.isSorted());
    list.clear();
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.count(), 0);
}

QTEST_GUILESS_MAIN(TestHistoryList)
#include "tst_history_list.moc"
