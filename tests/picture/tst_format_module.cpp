#include "picture/format_module.h"
#include "picture/picture_error.h"

#include <QTest>

// A kind whose decoder module cannot be loaded fails as a picture that cannot be loaded, with the
// loader's own reason, never as a crash; the next picture of the kind tries again.
class TestFormatModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingModuleIsAPictureError();
};

void TestFormatModule::missingModuleIsAPictureError()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString what;
        try {
            formatModule("pellavo-none.so", "pellavo_none_decoding", nullptr);
        } catch (const PictureError &error) {
            what = QString::fromUtf8(error.what());
        }
        QVERIFY2(what.startsWith(QStringLiteral("no decoder for this kind of picture is installed: ")),
                 qPrintable(what));
        // The loader names the installed place it looked in last.
        QVERIFY2(what.contains(QStringLiteral("/pellavo/pellavo-none.so: ")), qPrintable(what));
        QVERIFY2(!what.contains(QStringLiteral("/../")), qPrintable(what));
    }
}

QTEST_GUILESS_MAIN(TestFormatModule)
#include "tst_format_module.moc"
