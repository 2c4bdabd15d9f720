#include "about/frm_about.h"

#include "about/about_text.h"
#include "platform/program_info.h"
#include "widgets/focus_mark.h"
#include "widgets/layout_scale.h"
#include "widgets/program_icon.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

// The client area and its place on the screen, in pixels.
constexpr int ClientWidth = 270;
constexpr int ClientHeight = 127;
// Counted from the top left of the screen area: an area starting at (0, 0) puts the client area at
// x 156 to 425 and y 129 to 255.
constexpr QPoint ClientPlace(156, 129);

// The parent owns the label and deletes it, so the returned pointer is valid only as long as the
// box.
QLabel *makeLabel(const QString &name, const QString &text, QWidget *parent, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget *parent, const Module1 &module1)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setWindowIcon(programIcon());
    setModal(true);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(programPixmap());
    picIcon->setGeometry(16, 16, 32, 32);

    lblTitle = makeLabel(QStringLiteral("lblTitle"), QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝ ﾀｲﾄﾙ"), this, QRect(70, 16, 179, 16));
    // The title is in the palette's text colour, black in a light palette and readable in a dark one.
    lblVersion = makeLabel(QStringLiteral("lblVersion"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ"), this, QRect(72, 40, 181, 15));
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("Pellavo 開発チーム"), this, QRect(32, 64, 209, 17));
    Label1->setAlignment(Qt::AlignCenter);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(88, 88, 87, 23);
    cmdOK->setDefault(true);
    cmdOK->setFocus();
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);

    for (QLabel *label : {picIcon, lblTitle, lblVersion, Label1})
        label->setFocusPolicy(Qt::NoFocus);
    picIcon->setAccessibleName(QStringLiteral("Pellavo のアイコン"));

    // As designed at the design font; a larger font grows every control alike.
    QList<TextRoom> rooms = {buttonRoom(cmdOK), labelRoom(Label1, Label1->width()), textHeightRoom(lblTitle, 0),
                             textHeightRoom(lblVersion, 0)};
    // The texts Form_Load puts in.
    rooms << TextRoom{QFontMetricsF(lblTitle->font()).horizontalAdvance(ProgramInfo::title()),
                      double(lblTitle->width())}
          << TextRoom{QFontMetricsF(lblVersion->font())
                          .horizontalAdvance(versionLine(ProgramInfo::versionMajor(), ProgramInfo::versionMinor(),
                                                         ProgramInfo::versionRevision())),
                      double(lblVersion->width())};
    m_layoutScale = ::layoutScale(font(), rooms);
    scaleLayout(this, m_layoutScale);
    markFocusOfControls(this);
    setFixedSize(int(std::lround(ClientWidth * m_layoutScale)), int(std::lround(ClientHeight * m_layoutScale)));
    // The place is the client area's, not the frame's.
    setGeometry(QRect(module1.screenArea().topLeft() + ClientPlace, size()));
}

void frmAbout::Form_Load()
{
    const QString title = ProgramInfo::title();
    setWindowTitle(aboutCaption(title));
    lblVersion->setText(
        versionLine(ProgramInfo::versionMajor(), ProgramInfo::versionMinor(), ProgramInfo::versionRevision()));
    lblTitle->setText(title);
}

void frmAbout::keyPressEvent(QKeyEvent *event)
{
    // The OK button is the cancel button too: Esc presses it rather than only dismissing the box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The click runs cmdOK_Click and so accept(), whereas QDialog's own handling of Esc would
        // reject.
        cmdOK->click();
        return;
    }
    // Other keys, and Esc with a modifier held, keep QDialog's usual handling.
    QDialog::keyPressEvent(event);
}

void frmAbout::cmdOK_Click() { accept(); }
