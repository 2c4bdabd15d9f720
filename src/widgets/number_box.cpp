#include "widgets/number_box.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QLineEdit>

namespace {

// The full-width forms of the printable ASCII characters, U+FF01 to U+FF5E, to those characters.
QString foldFullWidth(QString text)
{
    for (QChar &c : text)
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(char16_t(c.unicode() - 0xFF01 + 0x21));
    return text;
}

class FullWidthFold : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::InputMethod)
            return false;
        const auto *input = static_cast<QInputMethodEvent *>(event);
        const QString folded = foldFullWidth(input->commitString());
        if (folded == input->commitString())
            return false;
        // The same event with the plain text; the composition under way is left to the input method.
        QInputMethodEvent plain(input->preeditString(), input->attributes());
        plain.setCommitString(folded, input->replacementStart(), input->replacementLength());
        QCoreApplication::sendEvent(watched, &plain);
        return true;
    }
};

} // namespace

void makeNumberBox(QLineEdit *box)
{
    box->setInputMethodHints(box->inputMethodHints() | Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    box->installEventFilter(new FullWidthFold(box));
}
