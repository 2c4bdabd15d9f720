/*
 * Puts a PrefixIndex through random, sorted and repeated texts. For the random ones the right
 * answer comes from a QStringList that gets the same changes and is scanned from end to end. Equal
 * texts are separate entries in both, so an insert adds one even when the text is there, and an
 * erase takes away one.
 */
#include "state/prefix_index.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

namespace {

// An empty prefix begins every text, so it is found as soon as the list has an entry.
bool anyBeginsWith(const QStringList &texts, const QString &prefix)
{
    for (const QString &text : texts)
        if (text.startsWith(prefix))
            return true;
    return false;
}

} // namespace

// The index against a plain scan over the same texts, through enough inserts and removals that
// its blocks split, empty and change their first texts.
class TestPrefixIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void agreesWithAScan();
    void textsInOrder();
    void edgeCases();
};

void TestPrefixIndex::agreesWithAScan()
{
    // The fixed seed gives the same steps in every run, so a failure can be repeated.
    QRandomGenerator random(20261220);
    // Few and short parts make texts that repeat and share beginnings. The last part is two UTF-16
    // units long, so a prefix can end in its middle.
    const QStringList parts{QStringLiteral("/a"), QStringLiteral("/b"),        QStringLiteral("/写真"),
                            QStringLiteral("x"),  QStringLiteral(".jpg"),      QStringLiteral(".bak"),
                            QStringLiteral(" "),  QStringLiteral("\U0001F600")};
    auto randomText = [&] {
        QString text;
        const int length = 1 + int(random.bounded(5));
        for (int i = 0; i < length; ++i)
            text += parts.at(random.bounded(parts.size()));
        return text;
    };
    PrefixIndex index;
    QStringList texts;
    for (int step = 0; step < 6000; ++step) {
        const QString text = randomText();
        if (random.bounded(3) == 0 && !texts.isEmpty()) {
            // Half of the removals take a listed text and half the new one, which may be missing,
            // so that a false from erase is compared too.
            const QString gone = random.bounded(2) ? texts.at(random.bounded(texts.size())) : text;
            QCOMPARE(index.erase(gone), texts.removeOne(gone));
        } else {
            index.insert(text);
            texts << text;
        }
        const QString probe = randomText();
        QCOMPARE(index.hasTextBeginningWith(probe), anyBeginsWith(texts, probe));
        QCOMPARE(index.contains(probe), texts.contains(probe));
        // A text counts here when it is listed itself or continued by the slash: "/a/b" answers
        // for "/a", while "/a.jpg" does not.
        QCOMPARE(index.hasTextOrTextBeginningWith(probe, QLatin1Char('/')),
                 texts.contains(probe) || anyBeginsWith(texts, probe + QLatin1Char('/')));
        // The add rule's way: a question about a text, then the text goes in.
        if (random.bounded(4) == 0) {
            index.insert(probe);
            texts << probe;
            QVERIFY(index.contains(probe));
        }
        QCOMPARE(index.size(), texts.size());
    }
    // Every prefix of every text is found, and a little more than each is not unless listed.
    for (const QString &text : std::as_const(texts)) {
        for (qsizetype length = 0; length <= text.size(); ++length)
            QVERIFY(index.hasTextBeginningWith(text.left(length)));
        // U+FFFF is the highest UTF-16 unit and in none of the parts, so in unit order the
        // question lands behind the texts that continue this one.
        const QString longer = text + QChar(u'\xFFFF');
        QCOMPARE(index.hasTextBeginningWith(longer), anyBeginsWith(texts, longer));
    }
}

// Texts that come sorted (a history kept in sorted order) fill one block after another; the
// questions about them stay right however the blocks were made.
void TestPrefixIndex::textsInOrder()
{
    PrefixIndex index;
    QStringList texts;
    for (int i = 0; i < 1000; ++i) {
        // Padding to five digits makes the order of insertion the sorted order.
        const QString text = QStringLiteral("/p/%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QVERIFY(!index.hasTextOrTextBeginningWith(text, QLatin1Char('/')));
        index.insert(text);
        texts << text;
    }
    index.insert(QStringLiteral("/p/00500.jpg/in a folder"));
    index.insert(QStringLiteral("/p/00007"));
    for (const QString &text : std::as_const(texts))
        QVERIFY(index.contains(text));
    QVERIFY(index.hasTextOrTextBeginningWith(QStringLiteral("/p/00500.jpg"), QLatin1Char('/')));
    // "/p/00500" begins a listed text, but what follows it there is a dot and not the slash.
    QVERIFY(!index.hasTextOrTextBeginningWith(QStringLiteral("/p/00500"), QLatin1Char('/')));
    QVERIFY(index.hasTextOrTextBeginningWith(QStringLiteral("/p"), QLatin1Char('/')));
    QVERIFY(index.hasTextOrTextBeginningWith(QStringLiteral("/p/00007"), QLatin1Char('/')));
    QVERIFY(!index.hasTextOrTextBeginningWith(QStringLiteral("/p/0000"), QLatin1Char('/')));
    // Takes out 0, 3, ..., 999, which is 334 texts; with the two extra ones 668 remain.
    for (int i = 0; i < 1000; i += 3)
        QVERIFY(index.erase(texts.at(i)));
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(index.contains(texts.at(i)), i % 3 != 0);
    QCOMPARE(index.size(), 1000 - 334 + 2);
}

void TestPrefixIndex::edgeCases()
{
    PrefixIndex index;
    QVERIFY(!index.hasTextBeginningWith(QString()));
    QVERIFY(!index.erase(QStringLiteral("/a")));
    // Each of the 2000 erases has to find a copy, and the last one leaves the index empty.
    for (int i = 0; i < 2000; ++i)
        index.insert(QStringLiteral("/same"));
    QVERIFY(index.contains(QStringLiteral("/same")));
    QVERIFY(!index.hasTextBeginningWith(QStringLiteral("/same/")));
    for (int i = 0; i < 2000; ++i)
        QVERIFY(index.erase(QStringLiteral("/same")));
    QCOMPARE(index.size(), 0);
    QVERIFY(!index.hasTextBeginningWith(QStringLiteral("/")));
    index.insert(QStringLiteral("/b"));
    index.clear();
    QVERIFY(!index.contains(QStringLiteral("/b")));
}

QTEST_GUILESS_MAIN(TestPrefixIndex)
#include "tst_prefix_index.moc"
