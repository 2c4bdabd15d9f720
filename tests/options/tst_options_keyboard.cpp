#include "options_fixture.h"

#include <QInputMethodEvent>
#include <QMap>
#include <QTest>

#include <functional>

namespace {

// The dialog with the custom size chosen, so that every box takes input.
struct KeyboardFixture : OptionsFixture {
    frmOptions *dialog = nullptr;

    KeyboardFixture()
    {
        form.sx = 1600;
        form.sy = 900;
        form.chk = 5;
        dialog = open();
    }

    QLineEdit *box(const QString &name) const { return dialog->findChild<QLineEdit *>(name); }
};

} // namespace

// What a keyboard user meets in the settings dialog: an input method in its Japanese mode, Tab, the
// arrow keys and Space.
class TestOptionsKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inputMethodCommit_data();
    void inputMethodCommit();
};

void TestOptionsKeyboard::inputMethodCommit_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // what the dialog took from the box
    QTest::newRow("full-width width") << "Text1" << QStringLiteral("１２８０") << "1280" << 1280;
    QTest::newRow("full-width height") << "Text2" << QStringLiteral("７２０") << "720" << 720;
    QTest::newRow("full-width fraction") << "Text1" << QStringLiteral("２．５") << "2.5" << 2;
    QTest::newRow("plain digits") << "Text2" << QStringLiteral("640") << "640" << 640;
    QTest::newRow("full-width red") << "Text3" << QStringLiteral("２５５") << "255" << 255;
    QTest::newRow("full-width green") << "Text4" << QStringLiteral("１２") << "12" << 12;
    QTest::newRow("full-width minus") << "Text5" << QStringLiteral("－１") << "-1" << 0;
    QTest::newRow("kana stays kana") << "Text1" << QStringLiteral("はば") << QStringLiteral("はば") << 1600;
}

void TestOptionsKeyboard::inputMethodCommit()
{
    QFETCH(QString, box);
    QFETCH(QString, commit);
    QFETCH(QString, text);
    QFETCH(int, value);
    KeyboardFixture f;
    frmOptions *dialog = f.dialog;
    const QMap<QString, std::function<int()>> taken = {
        {QStringLiteral("Text1"), [dialog] { return dialog->sizeChoice().setx; }},
        {QStringLiteral("Text2"), [dialog] { return dialog->sizeChoice().sety; }},
        {QStringLiteral("Text3"), [dialog] { return dialog->HScroll1->value(); }},
        {QStringLiteral("Text4"), [dialog] { return dialog->HScroll2->value(); }},
        {QStringLiteral("Text5"), [dialog] { return dialog->HScroll3->value(); }},
    };
    QLineEdit *target = f.box(box);
    QVERIFY(target);
    // The input method is asked for plain digits.
    QVERIFY(target->inputMethodHints() & Qt::ImhDigitsOnly);
    target->clear();
    QInputMethodEvent event;
    event.setCommitString(commit);
    QCoreApplication::sendEvent(target, &event);
    QCOMPARE(target->text(), text);
    // The box's own change handling reads the plain text as it reads typed digits.
    QCOMPARE(taken.value(box)(), value);
}

QTEST_MAIN(TestOptionsKeyboard)
#include "tst_options_keyboard.moc"
