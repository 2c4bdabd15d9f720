#pragma once

#include "platform/module1.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the program's icon, title, version and author line. Shown modally without an owner and
// created anew for each showing.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr, const Module1 &module1 = systemModule1());

    // Replaces the placeholder caption and label texts with the program's title and version.
    void Form_Load();

    QLabel *picIcon = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *cmdOK = nullptr;

    double layoutScale() const { return m_layoutScale; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void cmdOK_Click();

    double m_layoutScale = 1;
};
