/*
 * Brings pictures into a running Form1 through the file dialog, typed text, list choices, a
 * shortcut and drag and drop, then checks the history entries, the current file and the colour on
 * the canvas. A TestPlatform supplies the folder and the scripted dialog answers, and Form_Load
 * runs before the input is sent. Where pictures are needed, makePictures writes three that differ
 * in colour, so one canvas pixel tells which was loaded. Drag tests send their events through
 * dragAndDrop to the window, which has to be shown first, and Qt chooses the receiving widget;
 * DragSpy tells whether it was the expected one.
 */
#include "main/form1.h"
#include "platform/common_dialog.h"
#include "picture/canvas.h"
#include "picture/picture_holder.h"
#include "widgets/image_control.h"
#include "test_platform.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

namespace {

// Records which widget a drag reached first, before the program's own handling sees it.
class DragSpy : public QObject {
public:
    // Stays null when the drag never enters a watched widget, so comparing it with the target also
    // catches a drag that went elsewhere.
    QObject *reached = nullptr;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first enter counts; a later one, on another watched widget, does not overwrite
        // it.
        if (event->type() == QEvent::DragEnter && !reached)
            reached = watched;
        // Returning false passes the event on. Returning true would swallow it, and the form would
        // never get the drag.
        return false;
    }
};

// What the window answered to each step of one drag. The defaults describe a refusal, so a field
// counts as accepted only after an event has said so.
struct DragOutcome {
    bool enterAccepted = false;
    Qt::DropAction enterAction = Qt::IgnoreAction;
    bool moveAccepted = false;
    bool dropAccepted = false;
};

// Sends a drag to the window as the platform delivers one, in window coordinates: Qt finds the
// widget under the point itself.
DragOutcome dragAndDrop(QWidget &window, QPoint point, const QMimeData &data, Qt::DropActions actions)
{
    // A widget has no window handle until its native window exists, so callers have to show the
    // form before they come here.
    QWindow *handle = window.windowHandle();
    DragOutcome outcome;
    QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    outcome.enterAccepted = enter.isAccepted();
    outcome.enterAction = enter.dropAction();
    // The steps keep the order of a real drag: enter, move, drop. The move goes one pixel on from
    // the enter, and the drop lands where the move ended.
    QDragMoveEvent move(point + QPoint(1, 1), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    outcome.moveAccepted = move.isAccepted();
    // The button is already released when a drop arrives, hence NoButton here and LeftButton in
    // the earlier steps. The drop is sent even if the enter was refused, so a test can also see
    // that nothing comes of it.
    QDropEvent drop(QPointF(point + QPoint(1, 1)), actions, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    outcome.dropAccepted = drop.isAccepted();
    return outcome;
}

// Builds the file list a file manager would offer. The paths are not checked, so missing files and
// folders can be dragged too. The object has no parent: the caller owns it and has to keep it
// alive until dragAndDrop returns.
QMimeData *fileDrag(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// A point inside the target where no child that takes drops of its own covers it.
QPoint pointOn(Form1 &form, const QString &target)
{
    // findChild looks only below the form, so the form itself needs a case of its own.
    if (target == QLatin1String("Form1"))
        return form.centralWidget()->mapTo(&form, QPoint(4, 4));
    // Any other target has to be the object name of a widget somewhere inside the form.
    QWidget *widget = form.findChild<QWidget *>(target);
    QPoint local = widget->rect().center();
    // The middle of a frame may lie under one of its controls, so the point moves to the lower
    // left corner: in a frame 200 high it is (5, 195).
    if (target == QLatin1String("Frame1") || target == QLatin1String("Frame2"))
        local = QPoint(5, widget->height() - 5);
    return widget->mapTo(&form, local);
}

// Samples the middle of the canvas. One pixel is enough because the test pictures have a single
// colour, and strips of background, if there are any, lie at the edges.
QColor canvasCentre(Form1 &form)
{
    const QImage canvas = form.Picture2->snapshot();
    return canvas.pixelColor(canvas.width() / 2, canvas.height() / 2);
}

} // namespace

// Every way a picture enters the running program.
class TestIntake : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openDialog_data();
    void openDialog();
    void enterInTheHistoryBox_data();
    void enterInTheHistoryBox();
    void typedTextKeepsQtFromPickingAMatch_data();
    void typedTextKeepsQtFromPickingAMatch();
    void listChoiceByArrowKeys();
    void choosingTheCurrentEntryLoadsItAgain();
    void ctrlOOpensTheDialog();
    void dropOnEachTarget_data();
    void dropOnEachTarget();
    void dropOnTheDisabledSetBtnReachesItsFrame();
    void refusedDrags_data();
    void refusedDrags();
    void dropOfThreeFilesWithTheLastMissing();
    void dropOfAFolderAlone();
    void dropOfANameHoldingNul_data();
    void dropOfANameHoldingNul();
    void dropOnTheHistoryBoxPastesNothing();

private:
    struct Pictures {
        QString red, green, blue;
    };
    // Writes the three pictures into the folder of the given TestPlatform. BMP keeps colours
    // exactly, so a canvas pixel can be compared for equality.
    static Pictures makePictures(TestPlatform &test)
    {
        return {writePicture(test.path(QStringLiteral("red.bmp")), solidPicture(40, 30, Qt::red)),
                writePicture(test.path(QStringLiteral("green.bmp")), solidPicture(40, 30, Qt::green)),
                writePicture(test.path(QStringLiteral("blue.bmp")), solidPicture(40, 30, Qt::blue))};
    }
};

void TestIntake::openDialog_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("SelBtn") << QStringLiteral("SelBtn");
    QTest::newRow("IDM_OPEN") << QStringLiteral("IDM_OPEN");
}

void TestIntake::openDialog()
{
    QFETCH(QString, command);
    // Has to be declared before the form: the form asks test.dialogs for answers while it runs,
    // and locals are destroyed in reverse order, so the form goes first.
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    Form1 form(test.platform());
    form.Form_Load();
    // The button and the menu command have to behave alike, so one body serves both rows. The
    // answer must be in place before each call, because the dialog is asked at once.
    auto run = [&] {
        if (command == QLatin1String("SelBtn"))
            form.SelBtn->click();
        else
            form.IDM_OPEN->trigger();
    };

    // A cancel before anything was ever confirmed does nothing.
    test.dialogs.fileAnswers = {std::nullopt};
    run();
    QCOMPARE(test.dialogs.requests.size(), 1);
    QCOMPARE(test.dialogs.requests.constFirst().title, QStringLiteral("壁紙の選択"));
    // The first filter, which the dialog takes first, holds every kind under all its usual names in
    // either letter case; the last takes every file.
    const QStringList filters = test.dialogs.requests.constFirst().filter.split(QStringLiteral(";;"));
    QCOMPARE(filters.size(), 2);
    QVERIFY(filters.constFirst().startsWith(QStringLiteral("イメージファイル")));
    QVERIFY(filters.constLast().endsWith(QStringLiteral("(*)")));
    const QString first = filters.constFirst();
    // Takes the text after the last opening bracket, drops the closing one and splits at blanks:
    // "Pictures (*.bmp *.dib)" gives "*.bmp" and "*.dib".
    const QStringList patterns = first.mid(first.lastIndexOf(QLatin1Char('(')) + 1).chopped(1).split(QLatin1Char(' '));
    const auto listed = [&patterns](const QString &name) {
        // Matching is case-sensitive on purpose: "*.bmp" does not match "PHOTO.BMP", so the
        // upper-case names pass only if the filter covers them itself.
        for (const QString &pattern : patterns)
            if (QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive).match(name).hasMatch())
                return true;
        return false;
    };
    for (const char *extension : {"bmp", "dib", "gif", "jpg", "jpeg", "jpe", "jfif", "png", "webp", "tif", "tiff",
                                  "heic", "heif", "avif", "jxl"}) {
        const QString name = QStringLiteral("photo.") + QLatin1String(extension);
        QVERIFY2(listed(name), qPrintable(name));
        QVERIFY2(listed(name.toUpper()), qPrintable(name.toUpper()));
    }
    QVERIFY(!listed(QStringLiteral("notes.txt")));
    // Nothing chosen yet: the pictures folder, not the root.
    QCOMPARE(test.dialogs.requests.constFirst().folder, CommonDialog::picturesFolder());
    QCOMPARE(form.Combo1->count(), 0);
    // With nothing chosen, the current file is the program's own PV_saved.bmp.
    QCOMPARE(form.currentFile(), test.path(QStringLiteral("PV_saved.bmp")));

    test.dialogs.fileAnswers = {pictures.red};
    run();
    QCOMPARE(entriesOf(form.Combo1), QStringList{pictures.red});
    QCOMPARE(form.currentFile(), pictures.red);
    QCOMPARE(canvasCentre(form), QColor(Qt::red));

    // After removing the entry, a cancel brings the earlier choice back in and loads it again.
    form.IDM_DELETE->trigger();
    QCOMPARE(form.Combo1->count(), 0);
    test.dialogs.fileAnswers = {std::nullopt};
    run();
    QCOMPARE(entriesOf(form.Combo1), QStringList{pictures.red});
    QVERIFY(!form.Image1->isHidden());
    QVERIFY(form.SetBtn->isEnabled());
    // While it is still listed, a cancel only loads it again.
    test.dialogs.fileAnswers = {std::nullopt};
    run();
    QCOMPARE(entriesOf(form.Combo1), QStringList{pictures.red});
}

void TestIntake::enterInTheHistoryBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("current");
    // "@red" and "@green" stand for the two picture paths.
    QTest::newRow("empty edit text") << QString() << QStringList{QStringLiteral("@red")} << QStringLiteral("@red");
    QTest::newRow("new path") << QStringLiteral("@green")
                              << QStringList{QStringLiteral("@red"), QStringLiteral("@green")}
                              << QStringLiteral("@green");
    QTest::newRow("listed path") << QStringLiteral("@red") << QStringList{QStringLiteral("@red")}
                                 << QStringLiteral("@red");
    QTest::newRow("path naming nothing") << QStringLiteral("/nowhere/x.jpg") << QStringList{QStringLiteral("@red")}
                                         << QStringLiteral("@red");
}

void TestIntake::enterInTheHistoryBox()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    QFETCH(QString, current);
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    // The text is taken by value because replace() changes it in place. The real paths are known
    // only at run time, after the rows have been built.
    auto resolve = [&](QString text) {
        return text.replace(QStringLiteral("@red"), pictures.red).replace(QStringLiteral("@green"), pictures.green);
    };
    Form1 form(test.platform());
    form.Form_Load();
    // Each row starts with the red picture both listed and loaded, so an unwanted entry or a wrong
    // load shows against a known state.
    form.AddComboList(pictures.red);
    form.GetFile(pictures.red);

    form.Combo1->setEditText(resolve(typed));
    QTest::keyClick(form.Combo1->lineEdit(), Qt::Key_Return);
    QStringList expected;
    for (const QString &entry : after)
        expected << resolve(entry);
    QCOMPARE(entriesOf(form.Combo1), expected);
    QCOMPARE(form.currentFile(), resolve(current));
    // The typed text stays as it was in every row, even when it is empty or names no file.
    QCOMPARE(form.Combo1->currentText(), resolve(typed));
}

void TestIntake::typedTextKeepsQtFromPickingAMatch_data()
{
    QTest::addColumn<bool>("enter");
    QTest::newRow("Enter") << true;
    QTest::newRow("focus moves away") << false;
}

void TestIntake::typedTextKeepsQtFromPickingAMatch()
{
    QFETCH(bool, enter);
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    form.activateWindow();
    // Without an active window setFocus() would not really give the line edit the focus, and the
    // row where focus moves away would prove nothing.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.AddComboList(pictures.red);
    form.AddComboList(QStringLiteral("/x/other.jpg"));
    // The other entry is made current so that a jump to the matching one at index 0 would show.
    // Setting the index from the program loads nothing, as the last check confirms.
    form.Combo1->setCurrentIndex(1);
    form.Combo1->lineEdit()->clear();
    form.Combo1->lineEdit()->setFocus();
    // Qt would take the entry that matches ignoring case as chosen and rewrite the text to it.
    const QString typed = pictures.red.toUpper();
    QTest::keyClicks(form.Combo1->lineEdit(), typed);
    // Both ways of finishing an edit are covered. This one uses the Enter key of the keypad, while
    // enterInTheHistoryBox sends Return.
    if (enter)
        QTest::keyClick(form.Combo1->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    else
        form.SelBtn->setFocus();
    QCOMPARE(form.Combo1->currentText(), typed);
    QCOMPARE(form.Combo1->currentIndex(), 1);
    QCOMPARE(form.Combo1->count(), 2);
    QCOMPARE(form.currentFile(), test.path(QStringLiteral("PV_saved.bmp")));
}

void TestIntake::listChoiceByArrowKeys()
{
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    Form1 form(test.platform());
    form.Form_Load();
    form.AddComboList(pictures.red);
    form.AddComboList(pictures.green);
    // Putting a path into the edit text from the program is no choice.
    form.Combo1->setEditText(pictures.green);
    QCOMPARE(form.currentFile(), test.path(QStringLiteral("PV_saved.bmp")));

    // Fixes the starting row, so that Down leads to index 1, green, and Up back to index 0, red.
    form.Combo1->setCurrentIndex(0);
    QTest::keyClick(form.Combo1, Qt::Key_Down);
    QCOMPARE(form.currentFile(), pictures.green);
    QCOMPARE(canvasCentre(form), QColor(Qt::green));
    QTest::keyClick(form.Combo1, Qt::Key_Up);
    QCOMPARE(form.currentFile(), pictures.red);
    QCOMPARE(form.Combo1->currentText(), pictures.red);
    // A choice adds nothing.
    QCOMPARE(form.Combo1->count(), 2);
}

void TestIntake::choosingTheCurrentEntryLoadsItAgain()
{
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.AddComboList(pictures.red);
    form.GetFile(pictures.red);
    QCOMPARE(canvasCentre(form), QColor(Qt::red));
    // The file changes on disk; choosing its entry by mouse reads it again.
    writePicture(pictures.red, solidPicture(40, 30, Qt::yellow));
    form.Combo1->showPopup();
    QAbstractItemView *view = form.Combo1->view();
    // The popup list is a window of its own and has to be on screen before it can take a click.
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the view. The row is the one already loaded, so the reload cannot depend on the index
    // changing.
    const QRect item = view->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    // The path and size are the same as before and only the colour differs, so yellow proves that
    // the file was read again.
    QCOMPARE(canvasCentre(form), QColor(Qt::yellow));
    QCOMPARE(form.Combo1->count(), 1);
}

void TestIntake::ctrlOOpensTheDialog()
{
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    form.activateWindow();
    // Key shortcuts work only in the active window, so being shown is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    test.dialogs.fileAnswers = {pictures.blue};
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(form.currentFile(), pictures.blue);
    QCOMPARE(entriesOf(form.Combo1), QStringList{pictures.blue});
}

void TestIntake::dropOnEachTarget_data()
{
    QTest::addColumn<QString>("target");
    // These are object names, which pointOn() and the test look up again; "Form1" stands for the
    // window itself.
    for (const char *name : {"Form1", "Frame1", "Frame2", "Image1", "Combo1", "SelBtn", "SetBtn", "DelBtn", "ExitBtn"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestIntake::dropOnEachTarget()
{
    QFETCH(QString, target);
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DragSpy spy;
    QObject *targetObject =
        target == QLatin1String("Form1") ? static_cast<QObject *>(&form) : form.findChild<QWidget *>(target);
    QVERIFY(targetObject);
    // Qt calls the filter installed last before the earlier ones, so the spy sees the drag ahead
    // of any filter already on the widget.
    targetObject->installEventFilter(&spy);
    // A disabled button lets drops through to the frame behind it, which has the same handlers; the
    // button itself takes them once a picture has enabled it.
    form.SetBtn->setEnabled(true);

    std::unique_ptr<QMimeData> data(fileDrag({pictures.red, pictures.green, pictures.blue}));
    // The source offers copy, move and link together, as file managers do, so the form has to pick
    // one.
    const DragOutcome outcome =
        dragAndDrop(form, pointOn(form, target), *data, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    // Checked first, because a parent with the same handling could also take the files and make
    // the later checks pass.
    QCOMPARE(spy.reached, targetObject);
    QVERIFY(outcome.enterAccepted);
    // Copy has to be the answer: after a move the source may remove the original file.
    QCOMPARE(outcome.enterAction, Qt::CopyAction);
    QVERIFY(outcome.moveAccepted);
    QVERIFY(outcome.dropAccepted);
    // All three files are listed in the order of the drag, but only the last one becomes the
    // current picture.
    QCOMPARE(entriesOf(form.Combo1), QStringList({pictures.red, pictures.green, pictures.blue}));
    QCOMPARE(form.currentFile(), pictures.blue);
    QCOMPARE(form.Combo1->currentText(), pictures.blue);
    QCOMPARE(canvasCentre(form), QColor(Qt::blue));
}

void TestIntake::dropOnTheDisabledSetBtnReachesItsFrame()
{
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Confirms the starting point: with no picture loaded the button is disabled. Without this the
    // test would merely repeat the SetBtn row of dropOnEachTarget.
    QVERIFY(!form.SetBtn->isEnabled());
    DragSpy spy;
    form.Frame1->installEventFilter(&spy);
    std::unique_ptr<QMimeData> data(fileDrag({pictures.red}));
    const DragOutcome outcome = dragAndDrop(form, pointOn(form, QStringLiteral("SetBtn")), *data, Qt::CopyAction);
    QCOMPARE(spy.reached, form.Frame1);
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(form.currentFile(), pictures.red);
}

void TestIntake::refusedDrags_data()
{
    QTest::addColumn<bool>("files");
    QTest::addColumn<int>("actions");
    QTest::newRow("text without a file list") << false << int(Qt::CopyAction | Qt::MoveAction);
    QTest::newRow("files that may only be moved") << true << int(Qt::MoveAction);
    QTest::newRow("files that may only be linked") << true << int(Qt::LinkAction);
}

void TestIntake::refusedDrags()
{
    QFETCH(bool, files);
    QFETCH(int, actions);
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The text row carries the path of a picture that exists, so its refusal comes from the
    // missing file list and not from a bad path.
    std::unique_ptr<QMimeData> data(files ? fileDrag({pictures.red}) : new QMimeData);
    if (!files)
        data->setText(pictures.red);
    for (const QString &target : {QStringLiteral("Form1"), QStringLiteral("Combo1"), QStringLiteral("Image1")}) {
        const DragOutcome outcome = dragAndDrop(form, pointOn(form, target), *data, Qt::DropActions(actions));
        QVERIFY2(!outcome.enterAccepted, qPrintable(target));
        QCOMPARE(outcome.enterAction, Qt::IgnoreAction);
        QVERIFY(!outcome.moveAccepted);
    }
    if (!files)
        QCOMPARE(form.Combo1->count(), 0);
    // Still empty, so the line edit inside the box did not paste the dragged text either.
    QCOMPARE(form.Combo1->currentText(), QString());
}

void TestIntake::dropOfThreeFilesWithTheLastMissing()
{
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    const QString missing = test.path(QStringLiteral("missing.bmp"));
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.AddComboList(pictures.blue);
    form.GetFile(pictures.blue);

    std::unique_ptr<QMimeData> data(fileDrag({pictures.red, pictures.green, missing}));
    dragAndDrop(form, pointOn(form, QStringLiteral("Frame2")), *data, Qt::CopyAction);
    // Red and green stay listed although the load that followed failed; only the missing path, the
    // one that was tried, is absent.
    QCOMPARE(entriesOf(form.Combo1), QStringList({pictures.blue, pictures.red, pictures.green}));
    QCOMPARE(form.Combo1->currentText(), missing);
    // Blue and not green: the files before the last one are added to the list without being
    // loaded.
    QCOMPARE(form.currentFile(), pictures.blue);
    QVERIFY(form.Image1->isHidden());
    QVERIFY(!form.SetBtn->isEnabled());
    QVERIFY(form.IDM_CLEAR->isEnabled());
}

void TestIntake::dropOfANameHoldingNul_data()
{
    QTest::addColumn<bool>("withAGoodFile");
    QTest::newRow("alone") << false;
    QTest::newRow("after a good file") << true;
}

void TestIntake::dropOfANameHoldingNul()
{
    QFETCH(bool, withAGoodFile);
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    // The system would read the name only up to the NUL and open the file "a" instead.
    const QString a = test.path(QStringLiteral("a"));
    // The name has no extension to tell the format by, so it is given. The file is a valid
    // picture, so a name cut at the NUL would load and be noticed.
    QVERIFY(solidPicture(40, 30, Qt::yellow).save(a, "BMP"));
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QMimeData data;
    QList<QUrl> urls;
    if (withAGoodFile)
        urls << QUrl::fromLocalFile(pictures.red);
    // The URL is put together in encoded form so that %00 survives as written. Only the folder is
    // percent-encoded, with its slashes kept; encoding the whole text would turn %00 into %2500.
    urls << QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(test.folder(), "/") + "/a%00b.bmp");
    data.setUrls(urls);
    const DragOutcome outcome = dragAndDrop(form, pointOn(form, QStringLiteral("Form1")), data, Qt::CopyAction);

    // Such a name is no file of this machine: alone the drag is refused; with a good file only that
    // one comes in.
    QCOMPARE(outcome.enterAccepted, withAGoodFile);
    QCOMPARE(entriesOf(form.Combo1), withAGoodFile ? QStringList{pictures.red} : QStringList());
    // Without a good file the form still stands on its starting file, the wallpaper bitmap.
    QCOMPARE(form.currentFile(), withAGoodFile ? pictures.red : form.wallpaperFile());
    QCOMPARE(form.Picture1->hasPicture(), withAGoodFile);
    QVERIFY(form.currentFile() != a);
}

void TestIntake::dropOfAFolderAlone()
{
    TestPlatform test;
    const Pictures pictures = makePictures(test);
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QDir(test.folder()).mkdir(QStringLiteral("album"));
    std::unique_ptr<QMimeData> data(fileDrag({test.path(QStringLiteral("album"))}));
    dragAndDrop(form, pointOn(form, QStringLiteral("Form1")), *data, Qt::CopyAction);
    // The folder is empty here, so neither the folder itself nor anything from it may be listed.
    QCOMPARE(form.Combo1->count(), 0);
    // A folder that holds listed pictures is not even added.
    form.AddComboList(pictures.red);
    std::unique_ptr<QMimeData> folder(fileDrag({test.folder()}));
    dragAndDrop(form, pointOn(form, QStringLiteral("Form1")), *folder, Qt::CopyAction);
    // The dropped folder also holds green.bmp and blue.bmp. Neither appears, so a folder is not
    // opened up into its pictures.
    QCOMPARE(entriesOf(form.Combo1), QStringList{pictures.red});
}

void TestIntake::dropOnTheHistoryBoxPastesNothing()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Combo1->setEditText(QStringLiteral("typed"));
    // Files and text together: the line edit would paste the text; the drop handler takes the files.
    std::unique_ptr<QMimeData> data(fileDrag({QStringLiteral("/nowhere/a.jpg")}));
    data->setText(QStringLiteral("pasted"));
    // dragAndDrop() takes window coordinates, so the middle of the line edit is mapped to the
    // form.
    const QPoint onLineEdit = form.Combo1->lineEdit()->mapTo(&form, form.Combo1->lineEdit()->rect().center());
    dragAndDrop(form, onLineEdit, *data, Qt::CopyAction);
    // The whole text is replaced by the dropped path, with no trace of "typed" or "pasted". The
    // file does not exist, so the list stays empty.
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("/nowhere/a.jpg"));
    QCOMPARE(form.Combo1->count(), 0);
}

QTEST_MAIN(TestIntake)
#include "tst_intake.moc"
