#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the program's icon, title, version and author line. Shown modally without an owner and
// created anew for each showing.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // Replaces the placeholder caption and label texts with the program's title and version.
    void Form_Load();

    QLabel *picIcon = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *cmdOK = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void cmdOK_Click();
};
