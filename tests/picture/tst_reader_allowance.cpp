#include "picture/picture_memory.h"

#include <QImageReader>
#include <QTest>

#include <optional>

// Qt's readers share one allocation limit, and pictures decode side by side on threads of their
// own: a newer one may start while an older one still reads, and either may end first.
class TestReaderAllowance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void allowancesThatOverlap();
};

void TestReaderAllowance::allowancesThatOverlap()
{
    QImageReader::setAllocationLimit(128);
    std::optional<QtReaderAllowance> older(std::in_place, qint64(500) << 20);
    QCOMPARE(QImageReader::allocationLimit(), 502);
    std::optional<QtReaderAllowance> newer(std::in_place, qint64(300) << 20);
    // The larger of the two stands while both read.
    QCOMPARE(QImageReader::allocationLimit(), 502);
    // The older one ends first: the newer one keeps what it needs.
    older.reset();
    QCOMPARE(QImageReader::allocationLimit(), 302);
    newer.reset();
    QCOMPARE(QImageReader::allocationLimit(), 128);
}

QTEST_GUILESS_MAIN(TestReaderAllowance)
#include "tst_reader_allowance.moc"
