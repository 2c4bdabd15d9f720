#include "picture/gif_lzw.h"

#include <QTest>

#include <vector>

// The LZW data of a GIF frame, as codes of the sizes the decoder expects, checked index by index.
namespace {

// Codes of nine bits, least significant bit first, as GIF packs them; the minimum code size is 8,
// so the code size stays at nine bits for the few codes of these streams.
QByteArray packed(const std::vector<int> &codes)
{
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    for (const int code : codes) {
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            out += char(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        out += char(bits & 0xff);
    return out;
}

constexpr int Clear = 256;
constexpr int End = 257;

} // namespace

class TestGifLzw : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodes_data();
    void decodes();
};

void TestGifLzw::decodes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected"); // empty: the data is refused
    QTest::newRow("literals") << packed({Clear, 'a', 'b', 'c', End}) << QByteArray("abc");
    QTest::newRow("a string made before") << packed({Clear, 'a', 'b', 258, End}) << QByteArray("abab");
    // The code being made is used at once: the previous string and its own first index.
    QTest::newRow("the code being made") << packed({Clear, 'a', 258, End}) << QByteArray("aaa");
    // Codes beyond the one being made stand for nothing yet; what follows them would decode.
    QTest::newRow("one past the code being made") << packed({Clear, 'a', 259, 'a', 'a', End}) << QByteArray();
    QTest::newRow("far past the code being made") << packed({Clear, 'a', 400, 'a', 'a', End}) << QByteArray();
    QTest::newRow("a string first after a clear") << packed({Clear, 258, 'a', 'a', End}) << QByteArray();
    QTest::newRow("the end before the pixels") << packed({Clear, 'a', End, 'a', 'a'}) << QByteArray();
    QTest::newRow("cut short") << packed({Clear, 'a'}) << QByteArray();
}

void TestGifLzw::decodes()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    const qint64 count = expected.isEmpty() ? 3 : expected.size();
    QByteArray out(count, '\0');
    GifLzwDecoder decoder(data, 8);
    const bool read = decoder.read(reinterpret_cast<uchar *>(out.data()), count);
    QCOMPARE(read, !expected.isEmpty());
    if (read)
        QCOMPARE(out, expected);
}

QTEST_GUILESS_MAIN(TestGifLzw)
#include "tst_gif_lzw.moc"
