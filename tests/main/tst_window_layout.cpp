#include "about/frm_about.h"
#include "main/form1.h"
#include "options/frm_options.h"
#include "test_platform.h"
#include "widgets/up_down.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFocusFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include <cmath>

namespace {

QString shownText(QString text) { return text.remove(QLatin1Char('&')); }

// The height the letters of a text cover, which the line's spacing below them may exceed.
int ink(const QWidget *control, const QString &text) { return control->fontMetrics().tightBoundingRect(text).height(); }

// The controls of a window a user sees: shown, no frames of their own making (focus marks), no
// parts of Qt's own controls.
QList<QWidget *> controlsOf(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->isHidden() || widget->isWindow() || qobject_cast<QFocusFrame *>(widget)
            || widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        controls << widget;
    }
    return controls;
}

// Every caption shows whole: a push button's inside its frame, a radio button's beside its mark, a
// label's up to the next control drawn over it, a group's title above its first row; no control's
// text is smaller than the window's font.
QStringList cutCaptions(QWidget *window)
{
    QStringList cut;
    const QFont windowFont = window->font();
    for (QWidget *control : controlsOf(window)) {
        const QFontMetrics metrics = control->fontMetrics();
        const QString name = control->objectName();
        if (control->fontInfo().pixelSize() < QFontInfo(windowFont).pixelSize())
            cut << name + QStringLiteral(": smaller letters than the window's");
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const int needed = metrics.horizontalAdvance(shownText(button->text()));
            if (needed > contents.width() || ink(button, shownText(button->text())) > contents.height())
                cut << QStringLiteral("%1: %2 pixels in %3").arg(name).arg(needed).arg(contents.width());
        } else if (auto *radio = qobject_cast<QRadioButton *>(control)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            const QRect contents = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
            const int needed = metrics.horizontalAdvance(radio->text());
            if (needed > contents.width())
                cut << QStringLiteral("%1: %2 pixels in %3").arg(name).arg(needed).arg(contents.width());
        } else if (auto *label = qobject_cast<QLabel *>(control); label && !label->text().isEmpty()) {
            int room = label->contentsRect().width();
            // A control that begins inside the label and is drawn after it covers the rest.
            const QObjectList &siblings = label->parentWidget()->children();
            for (qsizetype i = siblings.indexOf(label) + 1; i < siblings.size(); ++i)
                if (auto *above = qobject_cast<QWidget *>(siblings.at(i));
                    above && !above->isHidden() && above->geometry().intersects(label->geometry())
                    && above->x() > label->x() && !qobject_cast<QFocusFrame *>(above))
                    room = std::min(room, above->x() - label->x());
            const int needed = metrics.horizontalAdvance(label->text());
            if (needed > room || ink(label, label->text()) > label->height())
                cut << QStringLiteral("%1 \"%2\": %3 pixels in %4").arg(name, label->text()).arg(needed).arg(room);
        } else if (auto *group = qobject_cast<QGroupBox *>(control); group && !group->title().isEmpty()) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title =
                group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
            // The style's own rounding may take the last blank's pixel; the letters must fit.
            if (title.width() < metrics.tightBoundingRect(group->title()).width() || title.right() > group->width())
                cut << QStringLiteral("%1: title of %2 pixels in %3, ending at %4 of %5")
                           .arg(name)
                           .arg(metrics.horizontalAdvance(group->title()))
                           .arg(title.width())
                           .arg(title.right())
                           .arg(group->width());
            // The first row's text begins below the title.
            for (QWidget *row : controlsOf(group)) {
                if (row->parentWidget() != group)
                    continue;
                const int textTop = row->y() + (row->height() - row->fontMetrics().height()) / 2;
                if (textTop < title.bottom() - 1)
                    cut << QStringLiteral("%1: its title runs into %2").arg(name, row->objectName());
            }
        } else if (auto *box = qobject_cast<QLineEdit *>(control)) {
            // Digits need the ascent inside the frame.
            if (metrics.ascent() + 2 > box->height())
                cut << name + QStringLiteral(": too low for its text");
        }
    }
    return cut;
}

// Controls of one container that cover one another by more than the designed pixel of neighbours
// (the option buttons' rows, a spinner against its box), or a control standing in front of a
// frame it lies inside.
QStringList overlaps(QWidget *window, double scale)
{
    QStringList found;
    const int designedPixel = int(std::ceil(scale));
    const QList<QWidget *> controls = controlsOf(window);
    for (QWidget *a : controls)
        for (QWidget *b : controls) {
            if (a >= b || a->parentWidget() != b->parentWidget() || !a->geometry().intersects(b->geometry()))
                continue;
            const QRect common = a->geometry() & b->geometry();
            if (std::min(common.width(), common.height()) <= designedPixel)
                continue;
            if ((qobject_cast<QGroupBox *>(a) && a->geometry().contains(b->geometry()))
                || (qobject_cast<QGroupBox *>(b) && b->geometry().contains(a->geometry())))
                continue;
            // Parts of a composite control (a combo box's list) are not controls of the window.
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            found << a->objectName() + QStringLiteral(" and ") + b->objectName();
        }
    return found;
}

// How much larger the font is than the design's 9 points at 96 dpi (12 pixels).
double fontGrowth() { return QFontInfo(QApplication::font()).pixelSize() / 12.0; }

void keepScreenshot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("PELLAVO_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(
        QStringLiteral("%1-%2pt-x%3.png").arg(name).arg(window->font().pointSizeF()).arg(window->devicePixelRatioF())));
}

} // namespace

// Every window at the system font the suite gives it (9 to 16 points, scaled screens too): no
// caption cut, none made smaller, nothing overlapping; at 9 points the designed sizes hold.
class TestWindowLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void mainWindow();
    void settingsDialog();
    void aboutBox();

private:
    double m_points = 9;
};

void TestWindowLayout::initTestCase()
{
    // The desktop's font size, as the suite registers this test for several.
    const QString points = qEnvironmentVariable("PELLAVO_TEST_FONT_POINTS");
    if (!points.isEmpty()) {
        QFont font = QApplication::font();
        font.setPointSizeF(points.toDouble());
        QApplication::setFont(font);
    }
    m_points = QApplication::font().pointSizeF();
}

void TestWindowLayout::mainWindow()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    keepScreenshot(&form, QStringLiteral("main"));
    const QStringList cut = cutCaptions(&form);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    const QStringList covered = overlaps(&form, form.layoutScale());
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QStringLiteral("; "))));
    QVERIFY(form.centralWidget()->width() >= 425);
    if (m_points == 9)
        QCOMPARE(form.centralWidget()->size(), QSize(425, 254));
    else
        QVERIFY(form.centralWidget()->width() >= int(425 * fontGrowth()) - 1);
}

void TestWindowLayout::settingsDialog()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.state().chk = 5;
    form.IDM_SET->trigger();
    auto *dialog = qobject_cast<frmOptions *>(form.frmOptionsWindow.data());
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    keepScreenshot(dialog, QStringLiteral("settings"));
    const QStringList cut = cutCaptions(dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    const QStringList covered = overlaps(dialog, dialog->layoutScale());
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QStringLiteral("; "))));
    if (m_points == 9)
        QCOMPARE(dialog->size(), QSize(456, 333));
    else
        QVERIFY(dialog->width() >= int(456 * fontGrowth()) - 1);
}

void TestWindowLayout::aboutBox()
{
    frmAbout box;
    box.Form_Load();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    keepScreenshot(&box, QStringLiteral("about"));
    const QStringList cut = cutCaptions(&box);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    const QStringList covered = overlaps(&box, box.layoutScale());
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QStringLiteral("; "))));
    if (m_points == 9)
        QCOMPARE(box.size(), QSize(270, 127));
}

QTEST_MAIN(TestWindowLayout)
#include "tst_window_layout.moc"
