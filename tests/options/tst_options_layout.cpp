#include "options_fixture.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

namespace {

// The part of a control that the controls drawn after it leave uncovered, from its left edge.
int uncoveredWidth(const QWidget *control)
{
    int width = control->width();
    const QObjectList &siblings = control->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(control) + 1; i < siblings.size(); ++i) {
        const auto *above = qobject_cast<const QWidget *>(siblings.at(i));
        if (above && !above->isHidden() && above->geometry().intersects(control->geometry())
            && above->x() > control->x())
            width = std::min(width, above->x() - control->x());
    }
    return width;
}

QString shownText(QString text) { return text.remove(QLatin1Char('&')); }

} // namespace

// Every text of the settings dialog shows whole in its control, whose place and size are fixed, at
// the font and the screen the test runs with (the suite runs it at the default font, in Japanese
// and at 144 dpi).
class TestOptionsLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labels();
    void buttons();
    void boxesShowTheirLargestNumber_data();
    void boxesShowTheirLargestNumber();
};

void TestOptionsLayout::labels()
{
    OptionsFixture f;
    f.form.state().chk = 5;
    frmOptions *dialog = f.open();
    dialog->grab();
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 5);
    for (const QLabel *label : labels) {
        const QFontMetrics metrics = label->fontMetrics();
        const int needed = metrics.horizontalAdvance(label->text());
        QVERIFY2(needed <= uncoveredWidth(label) && needed <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 \"%2\" needs %3 pixels, has %4")
                                .arg(label->objectName(), label->text())
                                .arg(needed)
                                .arg(std::min(uncoveredWidth(label), label->contentsRect().width()))));
        QVERIFY2(metrics.height() <= label->contentsRect().height(), qPrintable(label->objectName()));
    }
}

void TestOptionsLayout::buttons()
{
    OptionsFixture f;
    frmOptions *dialog = f.open();
    dialog->grab();
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty())
            continue;
        const QStyle *style = button->style();
        const int textWidth = button->fontMetrics().horizontalAdvance(shownText(button->text()));
        const int needed = qobject_cast<const QRadioButton *>(button)
                               ? style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button)
                                     + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button)
                                     + textWidth
                               : textWidth + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        QVERIFY2(needed <= uncoveredWidth(button),
                 qPrintable(QStringLiteral("%1 needs %2 pixels").arg(button->objectName()).arg(needed)));
    }
    for (const QGroupBox *frame : dialog->findChildren<QGroupBox *>())
        QVERIFY2(frame->fontMetrics().horizontalAdvance(frame->title()) < frame->width(),
                 qPrintable(frame->objectName()));
}

void TestOptionsLayout::boxesShowTheirLargestNumber_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("spinner");
    QTest::newRow("width") << "Text1"
                           << "UpDown1";
    QTest::newRow("height") << "Text2"
                            << "UpDown2";
    QTest::newRow("red") << "Text3"
                         << "UpDown3";
    QTest::newRow("green") << "Text4"
                           << "UpDown4";
    QTest::newRow("blue") << "Text5"
                          << "UpDown5";
}

void TestOptionsLayout::boxesShowTheirLargestNumber()
{
    QFETCH(QString, box);
    QFETCH(QString, spinner);
    OptionsFixture f;
    f.form.state().chk = 5;
    frmOptions *dialog = f.open();
    auto *text = dialog->findChild<QLineEdit *>(box);
    auto *arrows = dialog->findChild<UpDown *>(spinner);
    QVERIFY(text && arrows);
    const QString largest = QString::number(arrows->maximum());
    text->setText(largest);

    // The caret's place is the middle of the rectangle the box gives the input method for it; a paint
    // brings the box's scrolling up to date.
    const auto caret = [text] { return text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(); };
    const auto caretAt = [text, caret](int position) {
        text->setCursorPosition(position);
        text->grab();
        return caret();
    };
    const int start = caretAt(0);
    const int end = caretAt(int(largest.size()));
    // Without a paint in between, the scrolling for the caret at the end still holds: the text
    // still begins where it begins when the caret stands before it, so nothing scrolled away.
    text->setCursorPosition(0);
    QCOMPARE(caret(), start);
    // And the end shows too, left of the spinner that covers the box's right edge.
    QVERIFY2(end < arrows->x() - text->x(),
             qPrintable(QStringLiteral("the caret after %1 stands at %2").arg(largest).arg(end)));
}

QTEST_MAIN(TestOptionsLayout)
#include "tst_options_layout.moc"
