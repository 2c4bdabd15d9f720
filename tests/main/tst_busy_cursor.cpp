#include "main/form1.h"
#include "options/frm_options.h"
#include "picture/canvas.h"
#include "test_platform.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using Cursor = std::optional<Qt::CursorShape>;

// The cursor that the program puts over its windows right now, if any.
Cursor overrideNow()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? Cursor(cursor->shape()) : std::nullopt;
}

const Cursor Busy = Qt::WaitCursor;

class RecordingDesktop : public FakeDesktop {
public:
    QList<Cursor> seen;
    bool set(const QString &path, const QColor &fill) override
    {
        seen << overrideNow();
        return FakeDesktop::set(path, fill);
    }
};

// A message over a busy cursor would look as if the program were still at work.
class RecordingMessages : public FakeMessages {
public:
    QList<Cursor> seen;
    void inform(QWidget *parent, const QString &text) override
    {
        seen << overrideNow();
        FakeMessages::inform(parent, text);
    }
    bool askYesNo(QWidget *parent, const QString &text) override
    {
        seen << overrideNow();
        return FakeMessages::askYesNo(parent, text);
    }
};

// The main window after start-up with a small display, its desktop and messages recording the cursor.
struct Window {
    TestPlatform tp;
    RecordingDesktop desktop;
    RecordingMessages messages;
    std::unique_ptr<Form1> form;
    QList<Cursor> composing; // the cursor whenever a composition shows its title

    explicit Window(const QString &programFolder = {})
    {
        tp.module1.display = QSize(64, 48);
        Platform platform = tp.platform();
        platform.desktop = &desktop;
        platform.messages = &messages;
        if (!programFolder.isEmpty())
            platform.programFolder = programFolder;
        form = std::make_unique<Form1>(platform);
        form->Form_Load();
        QObject::connect(form.get(), &QWidget::windowTitleChanged, form.get(), [this] { composing << overrideNow(); });
    }

    QString picture(const QString &name = QStringLiteral("picture.bmp"))
    {
        return writePicture(tp.path(name), solidPicture(32, 16, QColor(200, 30, 30)));
    }
};

} // namespace

// The busy cursor shows while the user waits on a picture or on the desktop, and goes when the work
// ends, whether it succeeded or not, before any message.
class TestBusyCursor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadAndCompose();
    void loadThatFails();
    void setAndRemove_data();
    void setAndRemove();
    void saveCopy_data();
    void saveCopy();
    void apply_data();
    void apply();
};

void TestBusyCursor::loadAndCompose()
{
    Window w;
    w.tp.dialogs.fileAnswers << w.picture();
    w.form->SelBtn_Click();
    QCOMPARE(w.composing, QList<Cursor>{Busy});
    QCOMPARE(overrideNow(), std::nullopt);
}

void TestBusyCursor::loadThatFails()
{
    Window w;
    const QString junk = w.tp.path(QStringLiteral("junk.jpg"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a picture") > 0);
    file.close();
    // The failed load takes the path out of the history while the cursor is still busy.
    QList<Cursor> dropping;
    QObject::connect(w.form->Combo1->model(), &QAbstractItemModel::rowsRemoved, w.form.get(),
                     [&] { dropping << overrideNow(); });
    w.tp.dialogs.fileAnswers << junk;
    w.form->SelBtn_Click();
    QCOMPARE(dropping, QList<Cursor>{Busy});
    QCOMPARE(overrideNow(), std::nullopt);
}

void TestBusyCursor::setAndRemove_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<bool>("desktopAnswers");
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("set") << true << true << true;
    QTest::newRow("set fails") << true << false << true;
    QTest::newRow("bitmap cannot be written") << true << true << false;
    QTest::newRow("remove") << false << true << true;
    QTest::newRow("remove fails") << false << false << true;
}

void TestBusyCursor::setAndRemove()
{
    QFETCH(bool, set);
    QFETCH(bool, desktopAnswers);
    QFETCH(bool, folderExists);
    Window w(folderExists ? QString() : QStringLiteral("/nonexistent/pellavo"));
    w.form->GetFile(w.picture());
    w.desktop.result = desktopAnswers;
    (set ? w.form->SetBtn : w.form->DelBtn)->click();
    // Without a bitmap the desktop is not asked.
    QCOMPARE(w.desktop.seen, folderExists ? QList<Cursor>{Busy} : QList<Cursor>{});
    const bool failed = !desktopAnswers || !folderExists;
    QCOMPARE(w.messages.seen, failed ? QList<Cursor>{std::nullopt} : QList<Cursor>{});
    QCOMPARE(overrideNow(), std::nullopt);
}

void TestBusyCursor::saveCopy_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("saved") << true;
    QTest::newRow("the write fails") << false;
}

void TestBusyCursor::saveCopy()
{
    QFETCH(bool, writable);
    Window w;
    w.form->GetFile(w.picture());
    // An existing name, so that the overwrite question comes first; a folder cannot be written as
    // a file.
    const QString target = writable ? w.picture(QStringLiteral("copy.bmp")) : w.tp.folder();
    w.tp.dialogs.fileAnswers << target;
    w.form->IDM_SAVE->setEnabled(true);
    w.form->IDM_SAVE->trigger();
    // The first asks whether to overwrite; a folder is no file, so the second only says why it
    // could not be written.
    QCOMPARE(w.messages.seen, QList<Cursor>{std::nullopt});
    QCOMPARE(overrideNow(), std::nullopt);
}

void TestBusyCursor::apply_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<bool>("composed");
    QTest::addColumn<int>("messages");
    QTest::newRow("composed") << "48"
                              << "24" << true << 0;
    QTest::newRow("too large for the canvas") << "32768"
                                              << "32768" << false << 1;
    QTest::newRow("size message") << "0"
                                  << "24" << false << 1;
}

void TestBusyCursor::apply()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(bool, composed);
    QFETCH(int, messages);
    Window w;
    w.form->GetFile(w.picture());
    w.composing.clear();
    w.form->state().chk = 5;
    w.form->IDM_SET->trigger();
    auto *dialog = qobject_cast<frmOptions *>(w.form->frmOptionsWindow.data());
    QVERIFY(dialog);
    dialog->Text1->setText(width);
    dialog->Text2->setText(height);
    dialog->cmdApply->click();
    QCOMPARE(w.composing, composed ? QList<Cursor>{Busy} : QList<Cursor>{});
    QCOMPARE(w.messages.seen, QList<Cursor>(messages, std::nullopt));
    QCOMPARE(overrideNow(), std::nullopt);
}

QTEST_MAIN(TestBusyCursor)
#include "tst_busy_cursor.moc"
