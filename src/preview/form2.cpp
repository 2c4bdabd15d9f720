#include "preview/form2.h"

#include "platform/module1.h"
#include "preview/preview_layout.h"
#include "widgets/accessibility.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

Form2::Form2(const QImage &snapshot, QWidget *owner, const Module1 &module1)
    // A dialog owned by the main window stays out of the task bar and above its owner.
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint)
    , m_module1(module1)
{
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // The keys that close it reach the window itself.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Window);
    // Named for window lists and screen readers, though it shows no title bar.
    setWindowTitle(QStringLiteral("全画面プレビュー"));
    setAccessibleName(windowTitle());
    setAccessibleDescription(QStringLiteral("Esc、Enter、Space または Q で閉じます"));

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Picture1->setLineWidth(1);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->installEventFilter(this);
    Picture1->setAccessibleName(QStringLiteral("壁紙"));

    Form_Load(snapshot);
}

void Form2::Form_Load(const QImage &snapshot)
{
    m_module1.coverScreen(*this);
    const QRect area = m_module1.screenArea();
    const qreal ratio = m_module1.screenPixelRatio();

    // One pixel of the snapshot to one pixel of the device, also on a scaled screen.
    QPixmap picture = QPixmap::fromImage(snapshot);
    picture.setDevicePixelRatio(ratio);
    Picture1->setPixmap(picture);
    Picture1->setGeometry(previewBox(area.size(), snapshot.size(), ratio));
}

void Form2::showPreview()
{
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void Form2::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    close();
}

void Form2::keyPressEvent(QKeyEvent *event)
{
    // The repeats of the key that opened the preview, still held down, do not close it.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Q:
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        event->accept();
        if (!event->isAutoRepeat())
            close();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool Form2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Picture1 && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
