#pragma once

#include "platform/platform.h"
#include "state/size_option.h"

#include <QDialog>

class CommonDialog;
class EditedState;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class Swatch;
class UpDown;

// The settings dialog for the target size and the fill colour. It is modeless and has no owner; it
// reads the program's state once when it loads, writes the size option at every option click, and
// hands everything else back only through Apply and OK, which then compose the wallpaper anew. Esc
// is Cancel; Enter presses the focused button only.
class frmOptions : public QDialog {
    Q_OBJECT
public:
    frmOptions(EditedState &edited, const Platform &platform);
    ~frmOptions() override;

    // Centres the window and takes the state's settings into the controls.
    void Form_Load();

    // The dialog's own size variables: the size a preset puts forward, and the custom size last
    // read from the boxes.
    struct SizeChoice {
        qint32 setx = 0;
        qint32 sety = 0;
        qint32 usrx = 0;
        qint32 usry = 0;
    };
    const SizeChoice &sizeChoice() const { return m_size; }

    // How much larger than designed the controls are laid out, for the font (1 at the design font).
    double layoutScale() const { return m_layoutScale; }

    QGroupBox *Frame1 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QRadioButton *Option3 = nullptr;
    QRadioButton *Option4 = nullptr;
    QRadioButton *Option5 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Text1 = nullptr;
    UpDown *UpDown1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Text2 = nullptr;
    UpDown *UpDown2 = nullptr;

    QGroupBox *Frame2 = nullptr;
    QLabel *Label3 = nullptr;
    QScrollBar *HScroll1 = nullptr;
    QLineEdit *Text3 = nullptr;
    UpDown *UpDown3 = nullptr;
    QLabel *Label4 = nullptr;
    QScrollBar *HScroll2 = nullptr;
    QLineEdit *Text4 = nullptr;
    UpDown *UpDown4 = nullptr;
    QLabel *Label5 = nullptr;
    QScrollBar *HScroll3 = nullptr;
    QLineEdit *Text5 = nullptr;
    UpDown *UpDown5 = nullptr;
    Swatch *Frame3 = nullptr;

    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdApply = nullptr;

    CommonDialog *CommonDialog1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createControls();
    void layOut();
    void describeControls();
    void connectHandlers();

    void Option1_Click() { presetClick(SizePresets[0]); }
    void Option2_Click() { presetClick(SizePresets[1]); }
    void Option3_Click() { presetClick(SizePresets[2]); }
    void Option4_Click() { presetClick(SizePresets[3]); }
    void presetClick(const SizePreset &preset);
    void Option5_Click();
    void Text1_Change();
    void Text2_Change();
    void setCustomBoxesEnabled(bool enabled);

    // One handling for a colour scroll bar's change and scroll, and one for its box.
    void HScroll_Change(QScrollBar *bar, QLineEdit *box);
    void ColorText_Change(QLineEdit *box, QScrollBar *bar);
    void Frame3_click();

    // Runs Apply; false when it ended with a message.
    bool cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    EditedState &m_edited;
    Platform m_platform;
    SizeChoice m_size;
    double m_layoutScale = 1;
};
