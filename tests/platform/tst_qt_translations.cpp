/*
 * Opens dialogs through the program's dialog and message services and compares the texts they show
 * with the expected Japanese ones. The translation is loaded in initTestCase, which Qt Test runs
 * before the other slots. As each dialog call blocks in an event loop of its own, a test first
 * queues its check with whenShown; the queued step inspects the dialog and dismisses it, and the
 * call then returns a refusal that the test asserts. The text box menu needs no such step, as it
 * is built but not shown.
 */
#include "platform/dialog_service.h"
#include "platform/message_service.h"
#include "platform/qt_translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs the check on the modal dialog that the call opens, then closes it with the given button, or
// with a reject when there is none.
template <typename Dialog>
void whenShown(const std::function<void(Dialog *)> &check, const std::function<void(Dialog *)> &close)
{
    // A zero timer fires when an event loop next runs, here the one the dialog call starts, so it
    // must be queued before that call. Both functions are captured by copy because whenShown has
    // returned by then.
    QTimer::singleShot(0, [=] {
        QWidget *shown = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<Dialog *>(shown);
        if (dialog) {
            // A failed QCOMPARE returns from the check alone, so the close still runs and the
            // blocked call ends.
            check(dialog);
            close(dialog);
        } else if (shown) {
            // A modal widget of another type is closed too, or the test would stay in its event
            // loop.
            shown->close();
        }
        // The assertion comes after the closing because it returns on failure; it tests the
        // pointer for null without touching the dialog.
        QVERIFY2(dialog, "the dialog is not shown");
    });
}

QString labelText(QWidget *dialog, const char *name)
{
    // A missing label yields a text that names it, so the comparison fails with a readable message
    // instead of a null access.
    const auto *label = dialog->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("(no label %1)").arg(QLatin1String(name));
}

} // namespace

// Qt's own texts, those of the overwrite question, the file and colour dialogs and the context
// menus, speak Japanese once the program's start-up has loaded the translation, in any locale.
class TestQtTranslations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void overwriteQuestion();
    void fileDialogs_data();
    void fileDialogs();
    void colorDialog();
    void textBoxMenu();
};

void TestQtTranslations::initTestCase()
{
    // With an American default locale, Japanese texts cannot come from the locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(loadQtTranslations(), "qtbase_ja.qm is missing: the bootstrap installs qt6-translations-l10n");
    // Loading again reads nothing more.
    QVERIFY(loadQtTranslations());
}

void TestQtTranslations::overwriteQuestion()
{
    QtMessageService messages;
    whenShown<QMessageBox>(
        [](QMessageBox *box) {
            QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
            QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
        },
        [](QMessageBox *box) { box->button(QMessageBox::No)->click(); });
    QVERIFY(!messages.askYesNo(nullptr, QStringLiteral("上書きしますか？")));
}

void TestQtTranslations::fileDialogs_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("accept");
    QTest::newRow("open") << false << QStringLiteral("開く(&O)");
    QTest::newRow("save") << true << QStringLiteral("保存(&S)");
}

void TestQtTranslations::fileDialogs()
{
    QFETCH(bool, save);
    QFETCH(QString, accept);
    QtDialogService dialogs;
    whenShown<QFileDialog>(
        [accept, save](QFileDialog *dialog) {
            // Qt's own widgets, whatever the desktop offers, so that they speak the program's language.
            QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
            QCOMPARE(labelText(dialog, "lookInLabel"), QStringLiteral("アドレス:"));
            QCOMPARE(labelText(dialog, "fileNameLabel"), QStringLiteral("ファイル名(&N):"));
            QCOMPARE(labelText(dialog, "fileTypeLabel"), QStringLiteral("ファイルの種類:"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QVERIFY(buttons);
            const QAbstractButton *acceptButton =
                buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
            QVERIFY(acceptButton);
            QCOMPARE(acceptButton->text(), accept);
            QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
        },
        [](QFileDialog *dialog) { dialog->reject(); });
    const DialogService::FileRequest request{
        QStringLiteral("壁紙の選択"), QDir::tempPath(), QStringLiteral("ビットマップ (*.bmp)"), {}};
    const auto chosen = save ? dialogs.saveFile(nullptr, request) : dialogs.openFile(nullptr, request);
    QVERIFY(!chosen);
}

void TestQtTranslations::colorDialog()
{
    QtDialogService dialogs;
    whenShown<QColorDialog>(
        [](QColorDialog *dialog) {
            QVERIFY(dialog->testOption(QColorDialog::DontUseNativeDialog));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("色を選択"));
        },
        [](QColorDialog *dialog) { dialog->reject(); });
    QVERIFY(!dialogs.chooseColor(nullptr, Qt::black));
}

void TestQtTranslations::textBoxMenu()
{
    QLineEdit box(QStringLiteral("1280"));
    // The caller owns the menu that createStandardContextMenu returns.
    const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    QStringList texts;
    // An action's text may carry its shortcut after a tab, so "Undo\tCtrl+Z" is compared as
    // "Undo".
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(texts.contains(QStringLiteral("元に戻す(&U)")), qPrintable(texts.join(QLatin1Char(' '))));
    QVERIFY2(texts.contains(QStringLiteral("すべてを選択")), qPrintable(texts.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
