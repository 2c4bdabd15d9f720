#pragma once

#include <QString>

class QWidget;

// Modal message boxes captioned with the program's title and without an icon. Tests hand in a
// stand-in that records the texts and answers the questions.
class MessageService {
public:
    virtual ~MessageService() = default;
    // A message with an OK button.
    virtual void inform(QWidget *parent, const QString &text) = 0;
    // A question with Yes and No, Yes the default; true for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &text) = 0;
};

class QtMessageService : public MessageService {
public:
    void inform(QWidget *parent, const QString &text) override;
    bool askYesNo(QWidget *parent, const QString &text) override;
};
