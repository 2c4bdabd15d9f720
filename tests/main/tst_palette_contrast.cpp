/*
 * Measures how readable the program's windows and help pages are under two application palettes,
 * Fusion's standard one and a fixed dark one. Each data row sets its palette before it builds a
 * window. The window test then shows the form, the options dialog and the about box in turn,
 * renders their controls to images and measures contrast from the pixels, so it sees what the
 * style really painted. The help test draws nothing: it walks the text fragments of each loaded
 * page and compares the colours in their formats, falling back on the browser's palette.
 */
#include "about/frm_about.h"
#include "about/help_window.h"
#include "base/color_value.h"
#include "main/form1.h"
#include "options/frm_options.h"
#include "test_platform.h"
#include "widgets/focus_mark.h"

#include <QAction>
#include <QApplication>
#include <QFocusFrame>
#include <QGroupBox>
#include <QHelpEngine>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

namespace {

// qt6ct's "darker" scheme, a dark palette users have: the window #222020 behind near-white text.
QPalette darkerPalette()
{
    const QList<QPair<QPalette::ColorRole, QColor>> roles = {
        {QPalette::WindowText, QColor(0xffffff)},    {QPalette::Button, QColor(0x424245)},
        {QPalette::Light, QColor(0x979797)},         {QPalette::Midlight, QColor(0x5e5c5b)},
        {QPalette::Dark, QColor(0x302f2e)},          {QPalette::Mid, QColor(0x4a4947)},
        {QPalette::Text, QColor(0xffffff)},          {QPalette::BrightText, QColor(0xffffff)},
        {QPalette::ButtonText, QColor(0xffffff)},    {QPalette::Base, QColor(0x3d3d3d)},
        {QPalette::Window, QColor(0x222020)},        {QPalette::Shadow, QColor(0xe7e4e0)},
        {QPalette::Highlight, QColor(0x12608a)},     {QPalette::HighlightedText, QColor(0xf9f9f9)},
        {QPalette::Link, QColor(0x0986d3)},          {QPalette::LinkVisited, QColor(0xa70b06)},
        {QPalette::AlternateBase, QColor(0x5c5b5a)}, {QPalette::ToolTipBase, QColor(0x3f3f36)},
        {QPalette::ToolTipText, QColor(0xffffff)},   {QPalette::PlaceholderText, QColor(0xb0b0b0)}};
    QPalette palette;
    for (const auto &[role, color] : roles)
        palette.setColor(role, color);
    // setColor without a group writes the active, inactive and disabled groups alike, so the grey
    // for disabled text has to come after the loop above, which would otherwise overwrite it with
    // white.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x808080));
    return palette;
}

// The contrast of a text drawn in an area: the area's commonest colour is its background, the
// colour that stands farthest from it is the text's (anti-aliased edges stand nearer).
double inkContrast(const QImage &image, const QRect &area)
{
    // Clipping keeps pixel() within the image. An area that misses the image or is empty leaves
    // nothing to count, and the result is then 1, which the caller reports as weak.
    const QRect inside = area & image.rect();
    QHash<QRgb, int> counts;
    // Forcing the alpha byte to FF makes pixels that differ only in alpha count as one colour.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    // Starting below zero lets the first colour be taken as background. On a tie, the colour the
    // hash yields first stays.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // A colour against itself gives 1, so an area of a single colour, where no text shows up at
    // all, ends as 1.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

// Every enabled text of a window: where it stands in the control's picture.
QStringList weakTexts(QWidget *window)
{
    QStringList weak;
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // Hidden controls are skipped, so the window must be on screen before this runs, or the
        // list comes back empty and the check passes without testing anything. Child windows are
        // left for a call of their own, and controls without a name could not be identified in the
        // message.
        if (!control->isVisible() || !control->isEnabled() || control->isWindow()
            || qobject_cast<QFocusFrame *>(control) || control->objectName().isEmpty()
            || control->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QRect area;
        const QStyle *style = control->style();
        // The style is asked where it puts the text, and a few pixels are trimmed from each side
        // to keep borders out of the count. A control without text falls through to the final else
        // and is not measured.
        if (auto *button = qobject_cast<QPushButton *>(control); button && !button->text().isEmpty()) {
            QStyleOptionButton option;
            option.initFrom(button);
            area = style->subElementRect(QStyle::SE_PushButtonContents, &option, button).adjusted(2, 2, -2, -2);
        } else if (auto *radio = qobject_cast<QRadioButton *>(control)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            // initFrom copies only general widget state such as rectangle, palette and font, so
            // the text must be set by hand.
            option.text = radio->text();
            area = style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).adjusted(3, 3, -3, -3);
        } else if (auto *label = qobject_cast<QLabel *>(control); label && !label->text().isEmpty()) {
            area = label->contentsRect();
        } else if (auto *box = qobject_cast<QLineEdit *>(control); box && !box->text().isEmpty()) {
            area = box->rect().adjusted(3, 3, -3, -3);
        } else if (auto *group = qobject_cast<QGroupBox *>(control); group && !group->title().isEmpty()) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            // The label's rectangle depends on the title's size, so the title has to be in the
            // option before the style is asked.
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            area = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        } else if (qobject_cast<QMenuBar *>(control)) {
            area = control->rect().adjusted(2, 2, -2, -2);
        } else {
            continue;
        }
        const double ratio = inkContrast(control->grab().toImage(), area);
        // The unrounded ratio is compared, so 4.496 is listed although it prints as 4.50.
        if (ratio < 4.5)
            weak << QStringLiteral("%1 %2:1").arg(control->objectName()).arg(ratio, 0, 'f', 2);
    }
    return weak;
}

} // namespace

// Every text of every window stands out from its background by at least 4.5 to 1, in Qt's own
// palette and in a dark one, and the focus mark from the window by 3 to 1.
class TestPaletteContrast : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void windows_data();
    void windows();
    void helpPages_data();
    void helpPages();

private:
    // Filled once in initTestCase, before any row replaces the application's palette, and read by
    // the light rows of both tests.
    QPalette m_light;
};

void TestPaletteContrast::initTestCase()
{
    // The style whose palette the program takes on a desktop that sets none.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Must follow setStyle, since it asks the style now in force.
    m_light = QApplication::style()->standardPalette();
}

void TestPaletteContrast::windows_data()
{
    // QFETCH looks the column up by this name and type, so both must agree with the test function.
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestPaletteContrast::windows()
{
    QFETCH(bool, dark);
    // Set for both rows, because the application's palette outlasts a row and the light one would
    // otherwise depend on what ran before it.
    QApplication::setPalette(dark ? darkerPalette() : m_light);
    TestPlatform test;
    const QString picture = writePicture(test.path(QStringLiteral("a.png")), solidPicture(64, 48, Qt::red));
    Form1 form(test.platform({picture}));
    form.Form_Load();
    form.state().chk = 5;
    form.show();
    // weakTexts needs visible controls, so each window is waited for before it is measured.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QStringList weak = weakTexts(&form);
    QVERIFY2(weak.isEmpty(), qPrintable(weak.join(QStringLiteral(", "))));

    form.IDM_SET->trigger();
    auto *dialog = qobject_cast<frmOptions *>(form.frmOptionsWindow.data());
    // qobject_cast gives null both for a missing window and for one of another class, so this
    // check covers the two cases.
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    weak = weakTexts(dialog);
    QVERIFY2(weak.isEmpty(), qPrintable(weak.join(QStringLiteral(", "))));
    dialog->close();

    frmAbout box;
    box.Form_Load();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    weak = weakTexts(&box);
    QVERIFY2(weak.isEmpty(), qPrintable(weak.join(QStringLiteral(", "))));

    // The focus mark on the window's background.
    const QColor mark = FocusMark::colorFor(form.palette());
    QVERIFY2(contrastRatio(mark, form.palette().color(QPalette::Window)) >= 3.0, qPrintable(mark.name()));
}

void TestPaletteContrast::helpPages_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestPaletteContrast::helpPages()
{
    QFETCH(bool, dark);
    QApplication::setPalette(dark ? darkerPalette() : m_light);
    HelpWindow window;
    window.openFile(QStringLiteral(PELLAVO_BUILT_HELP_FILE));
    // Without an open help collection there would be no pages to walk.
    QVERIFY(window.isOpen());
    window.show();
    const QPalette palette = window.browser()->palette();
    // Each page's runs of text, in the colours their style sheet gives or the palette's.
    for (const QUrl &url :
         window.engine()->files(QStringLiteral("org.pellavo.help"), QString(), QStringLiteral("html"))) {
        window.browser()->setSource(url);
        QTextDocument *page = window.browser()->document();
        for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
            const QTextBlockFormat blockFormat = block.blockFormat();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Blank runs have no ink to compare.
                if (fragment.text().trimmed().isEmpty())
                    continue;
                const QTextCharFormat format = fragment.charFormat();
                QColor text = palette.color(QPalette::Text);
                // An explicit foreground wins, even on a link. Only an anchor without one takes
                // the palette's link colour, and other text keeps the palette's text colour.
                if (format.hasProperty(QTextFormat::ForegroundBrush))
                    text = format.foreground().color();
                if (format.isAnchor() && !format.hasProperty(QTextFormat::ForegroundBrush))
                    text = palette.color(QPalette::Link);
                QColor back = palette.color(QPalette::Base);
                // The innermost background counts: the fragment's own replaces the block's, which
                // replaces the palette's base.
                if (blockFormat.hasProperty(QTextFormat::BackgroundBrush))
                    back = blockFormat.background().color();
                if (format.hasProperty(QTextFormat::BackgroundBrush))
                    back = format.background().color();
                // QVERIFY2 returns from the test on failure, so only the first weak run of a row
                // is reported, whereas the window test names all the weak controls of the window
                // that fails.
                QVERIFY2(contrastRatio(text, back) >= 4.5,
                         qPrintable(QStringLiteral("%1: \"%2\" %3 on %4")
                                        .arg(url.fileName(), fragment.text().left(20), text.name(), back.name())));
            }
        }
    }
}

QTEST_MAIN(TestPaletteContrast)
#include "tst_palette_contrast.moc"
