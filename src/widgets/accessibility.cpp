/*
 * Supplies Qt with accessible interfaces for the program's own widgets, so that assistive
 * technology can name, read and operate them. Qt passes a class name and an object to the factory
 * pellavoInterfaces, which picks an interface by that name or, for other widgets, by two dynamic
 * properties. setAccessibleRole and hideHiddenControlsFromAccessibility make sure the factory is
 * installed, set their property and then drop the interface made earlier. The interfaces hold no
 * copy of a widget's state; they read the widget when asked.
 */
#include "widgets/accessibility.h"

#include "base/conversions.h"
#include "widgets/image_control.h"
#include "widgets/swatch.h"
#include "widgets/up_down.h"

#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// Carries the role from setAccessibleRole to the factory, as an int. A widget without the property
// gives an invalid QVariant, which the factory takes as no role given.
const char *const RoleProperty = "pellavoAccessibleRole";
// Read in two places: by the factory, to choose a ContainerInterface, and by that interface, to
// filter its children.
const char *const HidesHiddenProperty = "pellavoHidesHiddenControls";

// A custom-painted control that acts when pressed: the thumbnail, the swatch.
class PressableInterface : public QAccessibleWidget {
public:
    PressableInterface(QWidget *widget, std::function<void()> press)
        : QAccessibleWidget(widget, QAccessible::Button)
        , m_press(std::move(press))
    {
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // A disabled control ignores the action, since the callback emits the signal directly and
        // would otherwise bypass the disabled state.
        if (name == pressAction() && widget()->isEnabled())
            m_press();
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        return name == pressAction() ? QStringList{QStringLiteral("Return"), QStringLiteral("Space")} : QStringList{};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Every focus policy but NoFocus counts, so a control that takes the focus only by a click
        // is reported as focusable too.
        state.focusable = widget()->focusPolicy() != Qt::NoFocus;
        return state;
    }

private:
    std::function<void()> m_press;
};

class SwatchInterface : public PressableInterface {
public:
    explicit SwatchInterface(Swatch *swatch)
        : PressableInterface(swatch, [swatch] { Q_EMIT swatch->clicked(); })
    {
    }

    QString text(QAccessible::Text type) const override
    {
        // Only the description is replaced; the name and the other texts come from the base class.
        // A colour of 255, 128, 0 reads as "R 255、G 128、B 0".
        if (type == QAccessible::Description) {
            // The colour it shows, as the three components the dialog edits.
            const QColor color = toQColor(static_cast<Swatch *>(widget())->backColor());
            return QStringLiteral("R %1、G %2、B %3").arg(color.red()).arg(color.green()).arg(color.blue());
        }
        return PressableInterface::text(type);
    }
};

// A spinner: a spin button whose value is the number in its box, stepped by its two actions.
class UpDownInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit UpDownInterface(UpDown *spinner)
        : QAccessibleWidget(spinner, QAccessible::SpinBox)
    {
    }

    UpDown *spinner() const { return static_cast<UpDown *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*: with two base classes, the value
        // interface lies at another address than the start of the object, and a bare this would
        // point Qt at the wrong part.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString &name) override
    {
        if (name == increaseAction())
            spinner()->stepUp();
        else if (name == decreaseAction())
            spinner()->stepDown();
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == increaseAction())
            return {QStringLiteral("Up")};
        if (name == decreaseAction())
            return {QStringLiteral("Down")};
        return {};
    }

    QVariant currentValue() const override
    {
        // The number is parsed from the text box tied to the spinner, so typed text counts at
        // once. Without a box, or with text that gives no number, the value is an invalid QVariant
        // rather than 0.
        const QLineEdit *box = spinner()->buddy();
        if (!box)
            return {};
        const auto value = lenientToInt32(box->text());
        return value ? QVariant(*value) : QVariant();
    }
    void setCurrentValue(const QVariant &value) override
    {
        QLineEdit *box = spinner()->buddy();
        if (!box || !spinner()->isEnabled())
            return;
        // Taken as 64 bits so that a large request is clamped before it could wrap. With limits of
        // 0 and 255, a request for 300 writes "255" and one for -5 writes "0".
        const qint64 wanted = value.toLongLong();
        box->setText(QString::number(std::clamp<qint64>(wanted, spinner()->minimum(), spinner()->maximum())));
    }
    QVariant maximumValue() const override { return spinner()->maximum(); }
    QVariant minimumValue() const override { return spinner()->minimum(); }
    QVariant minimumStepSize() const override { return spinner()->step(); }
};

// A plain widget window, or a container, with the role it is given and its hidden controls left out.
class ContainerInterface : public QAccessibleWidget {
public:
    ContainerInterface(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        QString text = QAccessibleWidget::text(type);
        // The base class's name wins; the title is only a fallback. A group box titled "&Size " is
        // named "Size", without the mnemonic mark and the outer blanks.
        if (type == QAccessible::Name && text.isEmpty()) {
            if (const auto *group = qobject_cast<const QGroupBox *>(widget()))
                text = group->title().remove(QLatin1Char('&')).trimmed();
            else if (widget()->isWindow())
                text = widget()->windowTitle();
        }
        return text;
    }

    // The count, child and indexOfChild all go through children(), so their indexes agree. The
    // list is built anew on each call, so an index holds only until a control is added, removed
    // or, where hidden ones are left out, shown or hidden.
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> shown = children();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The test for a widget makes the cast below valid. A widget that children() leaves out
        // gives -1 as well, from indexOf.
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(children().indexOf(static_cast<QWidget *>(child->object())));
    }

private:
    QList<QWidget *> children() const
    {
        const bool hideHidden = widget()->property(HidesHiddenProperty).toBool();
        QList<QWidget *> result;
        for (QObject *object : widget()->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            // Windows that merely have this widget as parent are not part of its contents, and
            // focus frames are decoration.
            if (!child || child->isWindow() || qobject_cast<QFocusFrame *>(child))
                continue;
            // isHidden, unlike !isVisible, is false for a control that only waits for its window
            // to be shown. With three controls of which the second is hidden, the count is 2 and
            // the third has index 1.
            if (hideHidden && child->isHidden())
                continue;
            result << child;
        }
        return result;
    }
};

// Qt asks first with the object's own class name and then with those of its base classes. A null
// result passes the question on, in the end to Qt's own interfaces. Because a matching name comes
// from the object's own class chain, the casts below are valid.
QAccessibleInterface *pellavoInterfaces(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("ImageControl"))
        return new PressableInterface(widget,
                                      [control = static_cast<ImageControl *>(widget)] { Q_EMIT control->clicked(); });
    if (className == QLatin1String("Swatch"))
        return new SwatchInterface(static_cast<Swatch *>(widget));
    if (className == QLatin1String("UpDown"))
        return new UpDownInterface(static_cast<UpDown *>(widget));
    // Only for the object's own class, so that its base classes' interfaces are never taken over.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // The role is tested before the hiding property, so a widget with both keeps its given role;
    // its hidden controls are still left out, as children() reads that property itself.
    const QVariant role = widget->property(RoleProperty);
    if (role.isValid())
        return new ContainerInterface(widget, QAccessible::Role(role.toInt()));
    if (widget->property(HidesHiddenProperty).toBool())
        return new ContainerInterface(widget,
                                      qobject_cast<QGroupBox *>(widget) ? QAccessible::Grouping : QAccessible::Client);
    return nullptr;
}

// An interface made before the widget was told its role (during its construction, when Qt's events
// ask for one) is dropped, so that the next question makes the right one.
void forgetInterface(QWidget *widget)
{
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void installAccessibleInterfaces()
{
    // The initialiser of a function's static variable runs on the first call only, so later calls
    // install nothing.
    static const bool installed = [] {
        QAccessible::installFactory(pellavoInterfaces);
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    installAccessibleInterfaces();
    // The property is set before the old interface is dropped, because the role is fixed when an
    // interface is made: one made in between would keep the old role.
    widget->setProperty(RoleProperty, int(role));
    forgetInterface(widget);
}

void hideHiddenControlsFromAccessibility(QWidget *container)
{
    installAccessibleInterfaces();
    container->setProperty(HidesHiddenProperty, true);
    forgetInterface(container);
}
