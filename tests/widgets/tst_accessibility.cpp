/*
 * Checks roles, names, states, actions and values by querying QAccessible for the interfaces of
 * widgets that are created but not shown. Changes are made through those interfaces and then
 * observed on the widget side, as signals or as text in the buddy box. The last two tests compare
 * the answers before and after a helper alters what a widget reports. The tests share no state;
 * each builds its own widgets.
 */
#include "widgets/accessibility.h"
#include "widgets/focus_mark.h"
#include "widgets/image_control.h"
#include "widgets/swatch.h"
#include "widgets/up_down.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// What the custom controls tell assistive technology, asked as a screen reader asks.
class TestAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thumbnailAndSwatchArePressable();
    void spinnerIsASpinButton();
    void hiddenControlsAndFocusMarksAreLeftOut();
    void windowRole();
};

void TestAccessibility::thumbnailAndSwatchArePressable()
{
    ImageControl thumbnail;
    thumbnail.setAccessibleName(QStringLiteral("壁紙のプレビュー"));
    Swatch swatch;
    swatch.setAccessibleName(QStringLiteral("色見本"));
    swatch.setBackColor(colorValue(64, 128, 192));
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget *control : {static_cast<QWidget *>(&thumbnail), static_cast<QWidget *>(&swatch)}) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QVERIFY(face->state().focusable);
        QVERIFY(!face->text(QAccessible::Name).isEmpty());
        QAccessibleActionInterface *actions = face->actionInterface();
        QVERIFY(actions);
        // The whole list is compared, so an additional action beside the press would fail too.
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    }
    // The description follows from the back colour set above, its parts in the order red, green,
    // blue.
    QCOMPARE(QAccessible::queryAccessibleInterface(&swatch)->text(QAccessible::Description),
             QStringLiteral("R 64、G 128、B 192"));
    // A spy counts from its construction on, so both must exist before the actions are triggered.
    QSignalSpy thumbnailClicks(&thumbnail, &ImageControl::clicked);
    QSignalSpy swatchClicks(&swatch, &Swatch::clicked);
    QAccessible::queryAccessibleInterface(&thumbnail)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QAccessible::queryAccessibleInterface(&swatch)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QCOMPARE(thumbnailClicks.size(), 1);
    QCOMPARE(swatchClicks.size(), 1);
}

void TestAccessibility::spinnerIsASpinButton()
{
    QWidget window;
    auto *box = new QLineEdit(QStringLiteral("1024"), &window);
    auto *spinner = new UpDown(&window);
    // The spinner is given no value of its own; the 1024 expected below comes from the text of
    // this buddy box.
    spinner->setBuddy(box);
    spinner->setRange(1, 32768);
    spinner->setAccessibleName(QStringLiteral("幅"));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(spinner);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::SpinBox);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("幅"));
    QAccessibleValueInterface *value = face->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 1024);
    QCOMPARE(value->maximumValue().toInt(), 32768);
    QCOMPARE(value->minimumValue().toInt(), 1);
    // One step up turns 1024 into 1025 and the step down restores it, which shows that the actions
    // write through to the box.
    face->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(box->text(), QStringLiteral("1025"));
    face->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    QCOMPARE(box->text(), QStringLiteral("1024"));
    // A value set by the screen reader stays within the bounds.
    value->setCurrentValue(99999);
    QCOMPARE(box->text(), QStringLiteral("32768"));
    // Its arrows are named buttons.
    QStringList arrows;
    for (int i = 0; i < face->childCount(); ++i)
        arrows << face->child(i)->text(QAccessible::Name);
    // The order matters as well: the increasing arrow is the first child.
    QCOMPARE(arrows, (QStringList{QStringLiteral("増やす"), QStringLiteral("減らす")}));
}

void TestAccessibility::hiddenControlsAndFocusMarksAreLeftOut()
{
    QWidget window;
    auto *frame = new QGroupBox(QStringLiteral(" 壁紙の設定 "), &window);
    auto *shown = new QComboBox(frame);
    // This box gets no focus mark, so its child count serves at the end as the baseline for the
    // marked one, whatever number of children Qt gives a combo box.
    auto *hidden = new QComboBox(frame);
    // The window is never shown, so neither box is visible. The explicit hide is what sets this
    // one apart.
    hidden->hide();
    new FocusMark(shown);
    QAccessibleInterface *before = QAccessible::queryAccessibleInterface(frame);
    // Both boxes are still counted here, the hidden one included, so the drop to 1 below is the
    // helper's doing.
    QCOMPARE(before->childCount(), 2);
    hideHiddenControlsFromAccessibility(frame);
    // The interface is asked for again, so that the checks do not rest on the pointer obtained
    // before the helper ran.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(frame);
    QCOMPARE(face->childCount(), 1);
    QCOMPARE(face->child(0)->object(), shown);
    QCOMPARE(face->role(), QAccessible::Grouping);
    // The group box title has a space on either side; the reported name must come without them.
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("壁紙の設定"));
    // The mark over the shown box is no child of it either.
    QCOMPARE(QAccessible::queryAccessibleInterface(shown)->childCount(),
             QAccessible::queryAccessibleInterface(hidden)->childCount());
}

void TestAccessibility::windowRole()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("全画面プレビュー"));
    // Client is what Qt reports for a plain widget, so this shows that the role below comes from
    // the call and not from a default.
    QCOMPARE(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Client);
    setAccessibleRole(&window, QAccessible::Window);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&window);
    QCOMPARE(face->role(), QAccessible::Window);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("全画面プレビュー"));
}

// The generated main creates the application object that widgets need before any test runs.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
