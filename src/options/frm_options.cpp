#include "options/frm_options.h"

#include "state/edited_state.h"
#include "state/size_option.h"
#include "widgets/swatch.h"
#include "base/color_value.h"
#include "base/twips.h"
#include "platform/common_dialog.h"
#include "platform/module1.h"
#include "base/conversions.h"
#include "widgets/focus_mark.h"
#include "widgets/layout_scale.h"
#include "widgets/number_box.h"
#include "widgets/up_down.h"
#include "widgets/program_icon.h"

#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

constexpr int ClientWidth = 456;
constexpr int ClientHeight = 333;

template <typename Widget> Widget *place(Widget *widget, const QString &name, int x, int y, int width, int height)
{
    widget->setObjectName(name);
    widget->setGeometry(x, y, width, height);
    return widget;
}

QLineEdit *makeBox(const QString &name, QWidget *parent, int x, int y)
{
    auto *box = place(new QLineEdit(parent), name, x, y, 41, 18);
    makeNumberBox(box);
    return box;
}

UpDown *makeSpinner(const QString &name, QWidget *parent, QLineEdit *buddy, int x, int y, qint32 minimum,
                    qint32 maximum)
{
    auto *spinner = place(new UpDown(parent), name, x, y, 16, 18);
    spinner->setBuddy(buddy);
    spinner->setRange(minimum, maximum);
    spinner->setStep(1);
    // The spinner sits against the box's right edge and is drawn over it.
    spinner->raise();
    return spinner;
}

QScrollBar *makeColorBar(const QString &name, QWidget *parent, int y)
{
    auto *bar = place(new QScrollBar(Qt::Horizontal, parent), name, 48, y, 193, 17);
    bar->setRange(0, 255);
    bar->setSingleStep(1);
    bar->setPageStep(16);
    bar->setValue(0);
    // Dragging the thumb changes the value continuously, so the box and swatch follow it.
    bar->setTracking(true);
    bar->setFocusPolicy(Qt::StrongFocus);
    // A scroll bar inverts its keys by default (→ would lower the value); this one is a value
    // control like the spinner beside it: → and ↑ raise, ← and ↓ lower.
    bar->setInvertedControls(false);
    // The style draws no focus on a scroll bar.
    new FocusMark(bar);
    return bar;
}

QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent, int x)
{
    auto *button = place(new QPushButton(caption, parent), name, x, 296, 81, 25);
    // None is the default button (the dialog presses the focused one on Enter), so Enter in a text
    // box does nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Free pixels kept between a widened label and the control before it.
constexpr int LabelGap = 2;

// Keeps the label's right edge where its box begins and moves its left edge left, no further than
// `leftmost`, until its text fits; the text then stands against the box.
void widenLabel(QLabel *label, const QWidget *box, int leftmost)
{
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    const int right = box->x();
    if (needed <= right - label->x())
        return;
    const int left = std::max(leftmost, right - needed);
    label->setGeometry(left, label->y(), right - left, label->height());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void setBoxBackColor(QLineEdit *box, ColorValue color)
{
    QPalette palette = box->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, toQColor(color));
    box->setPalette(palette);
}

} // namespace

frmOptions::frmOptions(EditedState &edited, const Platform &platform)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint)
    , m_edited(edited)
    , m_platform(platform)
{
    setObjectName(QStringLiteral("frmOptions"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window ends the program even while this dialog is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("設定"));
    setWindowIcon(programIcon());
    createControls();
    layOut();
    describeControls();
    connectHandlers();
}

frmOptions::~frmOptions() = default;

void frmOptions::createControls()
{
    Frame1 = place(new QGroupBox(QStringLiteral("ディスプレイサイズの設定"), this), QStringLiteral("Frame1"), 16, 16,
                   425, 129);
    // The presets stand one below another, 24 pixels apart.
    QRadioButton **presetButtons[] = {&Option1, &Option2, &Option3, &Option4};
    for (std::size_t i = 0; i < SizePresets.size(); ++i)
        *presetButtons[i] = place(new QRadioButton(presetCaption(SizePresets[i]), Frame1),
                                  QStringLiteral("Option%1").arg(i + 1), 24, 16 + 24 * int(i), 145, 25);
    Option5 = place(new QRadioButton(QStringLiteral("ﾕｰｻﾞｰ指定"), Frame1), QStringLiteral("Option5"), 168, 16, 145, 25);
    Label1 = place(new QLabel(QStringLiteral("幅 ："), Frame1), QStringLiteral("Label1"), 192, 48, 25, 17);
    Text1 = makeBox(QStringLiteral("Text1"), Frame1, 216, 48);
    UpDown1 = makeSpinner(QStringLiteral("UpDown1"), Frame1, Text1, 256, 48, MinCustomSide, MaxCustomSide);
    Label2 = place(new QLabel(QStringLiteral("高さ ："), Frame1), QStringLiteral("Label2"), 288, 48, 33, 17);
    Text2 = makeBox(QStringLiteral("Text2"), Frame1, 320, 48);
    UpDown2 = makeSpinner(QStringLiteral("UpDown2"), Frame1, Text2, 360, 48, MinCustomSide, MaxCustomSide);

    Frame2 =
        place(new QGroupBox(QStringLiteral("画像不足部分の色設定"), this), QStringLiteral("Frame2"), 16, 160, 425, 129);
    Label3 = place(new QLabel(QStringLiteral("Ｒ ："), Frame2), QStringLiteral("Label3"), 8, 24, 33, 17);
    HScroll1 = makeColorBar(QStringLiteral("HScroll1"), Frame2, 24);
    Text3 = makeBox(QStringLiteral("Text3"), Frame2, 248, 24);
    UpDown3 = makeSpinner(QStringLiteral("UpDown3"), Frame2, Text3, 288, 24, 0, 255);
    Label4 = place(new QLabel(QStringLiteral("Ｇ ："), Frame2), QStringLiteral("Label4"), 8, 56, 33, 17);
    HScroll2 = makeColorBar(QStringLiteral("HScroll2"), Frame2, 56);
    Text4 = makeBox(QStringLiteral("Text4"), Frame2, 248, 56);
    UpDown4 = makeSpinner(QStringLiteral("UpDown4"), Frame2, Text4, 289, 56, 0, 255);
    Label5 = place(new QLabel(QStringLiteral("Ｂ ："), Frame2), QStringLiteral("Label5"), 8, 88, 33, 17);
    HScroll3 = makeColorBar(QStringLiteral("HScroll3"), Frame2, 88);
    Text5 = makeBox(QStringLiteral("Text5"), Frame2, 248, 88);
    UpDown5 = makeSpinner(QStringLiteral("UpDown5"), Frame2, Text5, 289, 88, 0, 255);
    Frame3 = place(new Swatch(Frame2), QStringLiteral("Frame3"), 352, 72, 41, 41);

    cmdOK = makeButton(QStringLiteral("cmdOK"), QStringLiteral("OK"), this, 184);
    cmdCancel = makeButton(QStringLiteral("cmdCancel"), QStringLiteral("ｷｬﾝｾﾙ"), this, 272);
    cmdApply = makeButton(QStringLiteral("cmdApply"), QStringLiteral("適用(&A)"), this, 360);

    CommonDialog1 = new CommonDialog(*m_platform.dialogs, this, this);
    CommonDialog1->setObjectName(QStringLiteral("CommonDialog1"));

    for (QWidget *widget : {static_cast<QWidget *>(Frame1), static_cast<QWidget *>(Frame2)})
        widget->setFocusPolicy(Qt::NoFocus);
    // Tab follows the layout, row by row from the top left; each spinner follows its box, and the
    // swatch, at the right of the colour rows, ends them.
    const QList<QWidget *> tabOrder = {Option1, Option2,  Option3, Option4, Option5,   Text1,   UpDown1, Text2,
                                       UpDown2, HScroll1, Text3,   UpDown3, HScroll2,  Text4,   UpDown4, HScroll3,
                                       Text5,   UpDown5,  Frame3,  cmdOK,   cmdCancel, cmdApply};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i), tabOrder.at(i + 1));
}

void frmOptions::layOut()
{
    // The controls stand as designed at the design font; a larger font grows them all alike, as
    // much as the font grows and more where a text needs it, so no text is cut or made smaller. The
    // size labels are narrow for their colon: each keeps its right edge at its box and reaches left
    // as far as its text needs. The number boxes are narrow for five digits beside Qt's margins at
    // every size alike: their digits are narrowed a little instead.
    QList<TextRoom> rooms;
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{Option1, Option2, Option3, Option4, Option5,
                                                                            cmdOK, cmdCancel, cmdApply})
        rooms << buttonRoom(button);
    for (const auto &[label, named] :
         {std::pair<QLabel *, QWidget *>{Label3, HScroll1}, {Label4, HScroll2}, {Label5, HScroll3}})
        rooms << labelRoom(label, named->x() - label->x()) << textHeightRoom(label, 0);
    rooms << groupTitleRoom(Frame1, Option1) << groupTitleRoom(Frame2, HScroll1);
    const QList<std::pair<QLineEdit *, UpDown *>> boxes = {
        {Text1, UpDown1}, {Text2, UpDown2}, {Text3, UpDown3}, {Text4, UpDown4}, {Text5, UpDown5}};
    // A size label may reach left into the free space before it, up to the control standing there.
    rooms << labelRoom(Label1, Text1->x() - (Option2->x() + Option2->width()) - LabelGap)
          << labelRoom(Label2, Text2->x() - (UpDown1->x() + UpDown1->width()) - LabelGap) << textHeightRoom(Label1, 0);
    for (const auto &[box, spinner] : boxes)
        rooms << numberBoxRoom(box, QString::number(spinner->maximum()), spinner->x() - box->x());
    for (const auto &[box, spinner] : boxes)
        rooms << textHeightRoom(box, 2);
    m_layoutScale = ::layoutScale(font(), rooms);
    scaleLayout(this, m_layoutScale);
    setFixedSize(int(std::lround(ClientWidth * m_layoutScale)), int(std::lround(ClientHeight * m_layoutScale)));
    widenLabel(Label1, Text1, Option2->x() + Option2->width() + LabelGap);
    widenLabel(Label2, Text2, UpDown1->x() + UpDown1->width() + LabelGap);
    for (const auto &[box, spinner] : boxes)
        condenseNumberBox(box, QString::number(spinner->maximum()), spinner->x() - box->x());
}

void frmOptions::describeControls()
{
    // What a screen reader says for each control: the group and the label it belongs to, the
    // captions without the blanks that only place them.
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Label3->setBuddy(HScroll1);
    Label4->setBuddy(HScroll2);
    Label5->setBuddy(HScroll3);
    const QString size = Frame1->title();
    Text1->setAccessibleName(size + QStringLiteral(" 幅"));
    UpDown1->setAccessibleName(size + QStringLiteral(" 幅"));
    Text2->setAccessibleName(size + QStringLiteral(" 高さ"));
    UpDown2->setAccessibleName(size + QStringLiteral(" 高さ"));
    QRadioButton *const presetButtons[] = {Option1, Option2, Option3, Option4};
    for (std::size_t i = 0; i < SizePresets.size(); ++i)
        presetButtons[i]->setAccessibleName(
            QStringLiteral("%1 x %2").arg(SizePresets[i].width).arg(SizePresets[i].height));
    const QString color = Frame2->title();
    const QList<std::tuple<QString, QScrollBar *, QLineEdit *, UpDown *>> components = {
        {QStringLiteral("R"), HScroll1, Text3, UpDown3},
        {QStringLiteral("G"), HScroll2, Text4, UpDown4},
        {QStringLiteral("B"), HScroll3, Text5, UpDown5}};
    for (const auto &[letter, bar, box, spinner] : components) {
        bar->setAccessibleName(color + QLatin1Char(' ') + letter);
        box->setAccessibleName(color + QLatin1Char(' ') + letter + QStringLiteral(" の値"));
        spinner->setAccessibleName(color + QLatin1Char(' ') + letter + QStringLiteral(" の値"));
    }
    Frame3->setAccessibleName(color + QStringLiteral(" 色見本"));
    markFocusOfControls(this);
}

void frmOptions::connectHandlers()
{
    // toggled(true) runs for a choice by the user and for one made from code alike.
    const auto onSelected = [this](QRadioButton *option, void (frmOptions::*handler)()) {
        connect(option, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked)
                (this->*handler)();
        });
    };
    // Tab reaches the size group at the chosen option and leaves it from there, as in a platform
    // dialog; the arrow keys move within the group (Qt's own handling of exclusive buttons).
    for (QRadioButton *option : {Option1, Option2, Option3, Option4, Option5}) {
        option->setFocusPolicy(Qt::ClickFocus);
        connect(option, &QRadioButton::toggled, option,
                [option](bool checked) { option->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); });
    }
    onSelected(Option1, &frmOptions::Option1_Click);
    onSelected(Option2, &frmOptions::Option2_Click);
    onSelected(Option3, &frmOptions::Option3_Click);
    onSelected(Option4, &frmOptions::Option4_Click);
    onSelected(Option5, &frmOptions::Option5_Click);
    connect(Text1, &QLineEdit::textChanged, this, &frmOptions::Text1_Change);
    connect(Text2, &QLineEdit::textChanged, this, &frmOptions::Text2_Change);

    const QList<std::pair<QScrollBar *, QLineEdit *>> colors = {
        {HScroll1, Text3}, {HScroll2, Text4}, {HScroll3, Text5}};
    for (const auto &[bar, box] : colors) {
        connect(bar, &QScrollBar::valueChanged, this, [this, bar = bar, box = box] { HScroll_Change(bar, box); });
        connect(box, &QLineEdit::textChanged, this, [this, bar = bar, box = box] { ColorText_Change(box, bar); });
    }
    connect(Frame3, &Swatch::clicked, this, &frmOptions::Frame3_click);

    connect(cmdApply, &QPushButton::clicked, this, &frmOptions::cmdApply_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
}

void frmOptions::Form_Load()
{
    // Centred on the whole screen, computed in twips as single-precision numbers. The native window
    // is made first so that the frame is counted wherever the platform knows it before showing.
    create();
    const QRect area = m_platform.module1->screenArea();
    const QRect frame = frameGeometry();
    const float left = (float(area.width()) * TwipsPerPixel - float(frame.width()) * TwipsPerPixel) / 2.0f;
    const float top = (float(area.height()) * TwipsPerPixel - float(frame.height()) * TwipsPerPixel) / 2.0f;
    move(area.topLeft()
         + QPoint(int(std::lround(left / float(TwipsPerPixel))), int(std::lround(top / float(TwipsPerPixel)))));

    const ProgramState &state = m_edited.state();
    m_size.setx = state.xx;
    m_size.sety = state.yy;
    // Each text written here runs its box's change handling before the next line.
    Text1->setText(QString::number(state.sx));
    Text2->setText(QString::number(state.sy));
    Text3->setText(QString::number(state.r));
    Text4->setText(QString::number(state.g));
    Text5->setText(QString::number(state.b));

    QRadioButton *const presetButtons[] = {Option1, Option2, Option3, Option4};
    QRadioButton *chosen = Option5;
    for (std::size_t i = 0; i < SizePresets.size(); ++i)
        if (SizePresets[i].option == state.chk)
            chosen = presetButtons[i];
    chosen->setChecked(true);
}

void frmOptions::presetClick(const SizePreset &preset)
{
    m_size.setx = preset.width;
    m_size.sety = preset.height;
    m_edited.state().chk = preset.option;
    setCustomBoxesEnabled(false);
}

void frmOptions::Option5_Click()
{
    m_edited.state().chk = CustomSizeOption;
    setCustomBoxesEnabled(true);
    const auto width = strictToInt32(Text1->text());
    if (!width)
        return;
    m_size.usrx = *width;
    const auto height = strictToInt32(Text2->text());
    if (!height)
        return;
    m_size.usry = *height;
}

void frmOptions::setCustomBoxesEnabled(bool enabled)
{
    Text1->setEnabled(enabled);
    Text2->setEnabled(enabled);
    const ColorValue back = enabled ? SystemColor::Window : SystemColor::ButtonFace;
    setBoxBackColor(Text1, back);
    setBoxBackColor(Text2, back);
    UpDown1->setEnabled(enabled);
    UpDown2->setEnabled(enabled);
    Label1->setEnabled(enabled);
    Label2->setEnabled(enabled);
}

void frmOptions::Text1_Change()
{
    if (const auto width = strictToInt32(Text1->text()))
        m_size.setx = *width;
}

void frmOptions::Text2_Change()
{
    if (const auto height = strictToInt32(Text2->text()))
        m_size.sety = *height;
}

void frmOptions::keyPressEvent(QKeyEvent *event)
{
    // Enter presses the button that has the focus, as Space does, and nothing anywhere else; Esc is
    // Cancel, as in the dialog's own handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
