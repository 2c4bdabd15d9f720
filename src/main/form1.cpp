#include "main/form1.h"

#include "main/history_box.h"
#include "picture/canvas.h"
#include "picture/picture_holder.h"
#include "platform/common_dialog.h"
#include "platform/module1.h"
#include "widgets/accessibility.h"
#include "widgets/focus_mark.h"
#include "widgets/image_control.h"
#include "widgets/layout_scale.h"
#include "widgets/program_icon.h"

#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QGuiApplication>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace {

// The window's client area in pixels.
constexpr int ClientWidth = 425;
constexpr int ClientHeight = 254;

QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent, int x, int y)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(x, y, 89, 25);
    // Enter presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
    return button;
}

QAction *makeAction(const QString &name, const QString &caption, QMenu *menu)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

QAction *makeSeparator(const QString &name, QMenu *menu)
{
    QAction *separator = menu->addSeparator();
    separator->setObjectName(name);
    return separator;
}

} // namespace

QStringList pictureFilePatterns()
{
    return {QStringLiteral("*.bmp"),  QStringLiteral("*.dib"), QStringLiteral("*.gif"),  QStringLiteral("*.jpg"),
            QStringLiteral("*.jpeg"), QStringLiteral("*.jpe"), QStringLiteral("*.jfif"), QStringLiteral("*.png"),
            QStringLiteral("*.webp"), QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.heic"),
            QStringLiteral("*.heif"), QStringLiteral("*.hif"), QStringLiteral("*.avif"), QStringLiteral("*.jxl")};
}

Form1::Form1(const Platform &platform, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_platform(platform)
{
    createControls();
    m_historyBox = new HistoryBox(Combo1, &m_history);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pellavo"));
    setWindowIcon(programIcon());
    createMenus();
    connectHandlers();
    connectOptionsHandlers();
    connectWallpaperHandlers();
    connectHistoryHandlers();
    connectAboutHandlers();
    createLoading();
    layOut();
    describeControls();
}

Form1::~Form1()
{
    // The loader may outlive the window (start-up makes it first); nothing goes to a window gone.
    m_loader->setReceiver({});
    endLoading();
}

void Form1::createLoading()
{
    setPictureLoader(new PictureLoader(this));
    // A busy bar across the thumbnail's box, where the picture is going to show.
    LoadingBar = new QProgressBar(Frame2);
    LoadingBar->setObjectName(QStringLiteral("LoadingBar"));
    LoadingBar->setRange(0, 0);
    LoadingBar->setTextVisible(false);
    LoadingBar->setAccessibleName(QStringLiteral("画像を読み込んでいます"));
    LoadingBar->setGeometry(44, 68, 120, 16);
    LoadingBar->hide();
    m_loadingTimer = new QTimer(this);
    m_loadingTimer->setSingleShot(true);
    // A decode that ends sooner than this would only make the window flicker.
    m_loadingTimer->setInterval(150);
    connect(m_loadingTimer, &QTimer::timeout, this, [this] {
        if (!m_loader->isLoading() || m_loadingShown)
            return;
        m_loadingShown = true;
        // The window still answers meanwhile, which is what this cursor says.
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        LoadingBar->show();
        LoadingBar->raise();
    });
}

void Form1::setPictureLoader(PictureLoader *loader)
{
    if (m_loader)
        m_loader->setReceiver({});
    m_loader = loader;
    m_loader->setReceiver([this](PictureLoader::Outcome outcome) { pictureArrived(std::move(outcome)); });
}

void Form1::showLoadingLater()
{
    if (!m_loadingShown)
        m_loadingTimer->start();
}

void Form1::endLoading()
{
    m_loadingTimer->stop();
    if (!m_loadingShown)
        return;
    m_loadingShown = false;
    LoadingBar->hide();
    QGuiApplication::restoreOverrideCursor();
}

void Form1::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    CommonDialog1 = new CommonDialog(*m_platform.dialogs, this, this);
    CommonDialog1->setObjectName(QStringLiteral("CommonDialog1"));
    CommonDialog1->DialogTitle = QStringLiteral("壁紙の選択");
    // Every kind the engine reads, under each extension in use for it, in the first filter, which the
    // dialog offers first; the patterns match in either letter case.
    CommonDialog1->Filter =
        QStringLiteral("イメージファイル (*.bmp,*.gif,*.jpg,*.png,*.webp,*.tif,*.heic,*.avif,*.jxl ほか)|")
        + pictureFilePatterns().join(QLatin1Char(';')) + QStringLiteral("|すべてのファイル(*.*)|*.*");
    // The root is no place to look for pictures, nor one a user may write to.
    CommonDialog1->InitDir = CommonDialog::picturesFolder();

    Picture2 = new Canvas(QSize(31, 31), this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture1 = new PictureHolder(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));

    Frame1 = new QGroupBox(QStringLiteral(" 壁紙の設定 "), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(16, 8, 393, 233);

    ExitBtn = makeButton(QStringLiteral("ExitBtn"), QStringLiteral("終了(&X)"), client, 32, 176);
    DelBtn = makeButton(QStringLiteral("DelBtn"), QStringLiteral("壁紙の削除"), client, 32, 136);
    // Both sit inside the frame's rectangle, drawn in front of it.
    ExitBtn->raise();
    DelBtn->raise();

    Combo2 = new QComboBox(Frame1);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(128, 48, 249, 20);
    Combo2->hide();

    CommonDialog2 = new CommonDialog(*m_platform.dialogs, this, Frame1);
    CommonDialog2->setObjectName(QStringLiteral("CommonDialog2"));
    CommonDialog2->DefaultExt = QStringLiteral(".bmp");
    CommonDialog2->DialogTitle = QStringLiteral("別名で保存");
    CommonDialog2->Filter = QStringLiteral("ビットマップ(*.bmp)|*.bmp");
    CommonDialog2->InitDir = CommonDialog::picturesFolder();

    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // The completer would rewrite the edit text while the user types.
    Combo1->setCompleter(nullptr);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setGeometry(128, 24, 249, 20);

    Frame2 = new QGroupBox(Frame1);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(136, 72, 209, 145);

    Image1 = new ImageControl(Frame2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(24, 16, 160, 120);

    SelBtn = makeButton(QStringLiteral("SelBtn"), QStringLiteral("壁紙の選択(&B)"), Frame1, 16, 24);
    SetBtn = makeButton(QStringLiteral("SetBtn"), QStringLiteral("壁紙に設定"), Frame1, 16, 88);
    SetBtn->setEnabled(false);

    for (QWidget *widget : {static_cast<QWidget *>(Frame1), static_cast<QWidget *>(Frame2)})
        widget->setFocusPolicy(Qt::NoFocus);
    // Tab follows the layout row by row from the top left: the history box beside the first button,
    // the thumbnail beside the second, then the buttons below.
    setTabOrder(SelBtn, Combo1);
    setTabOrder(Combo1, SetBtn);
    setTabOrder(SetBtn, Image1);
    setTabOrder(Image1, DelBtn);
    setTabOrder(DelBtn, ExitBtn);
    SelBtn->setFocus();
}

void Form1::layOut()
{
    // The controls stand as designed at the design font; a larger font grows them all alike, as
    // much as it grows and more where a caption needs it, so no caption is cut or made smaller.
    QList<TextRoom> rooms;
    for (QPushButton *button : {SelBtn, SetBtn, DelBtn, ExitBtn})
        rooms << buttonRoom(button);
    rooms << groupTitleRoom(Frame1, SelBtn) << textHeightRoom(Combo1, 3);
    m_layoutScale = ::layoutScale(font(), rooms);
    auto *client = centralWidget();
    scaleLayout(client, m_layoutScale);
    client->setFixedSize(int(std::lround(ClientWidth * m_layoutScale)), int(std::lround(ClientHeight * m_layoutScale)));
    // The history box is as tall as its font needs, and no shorter than designed.
    Combo1->resize(Combo1->width(), std::max(Combo1->height(), Combo1->sizeHint().height()));
    Image1->setLayoutScale(m_layoutScale);
    setFixedSize(client->width(), client->height() + menuBar()->sizeHint().height());
}

void Form1::describeControls()
{
    // What a screen reader says for the controls that have no caption of their own.
    Combo1->setAccessibleName(QStringLiteral("ファイル履歴"));
    if (Combo1->lineEdit())
        Combo1->lineEdit()->setAccessibleName(QStringLiteral("ファイル履歴"));
    Combo1->view()->setAccessibleName(QStringLiteral("ファイル履歴の一覧"));
    Image1->setAccessibleName(QStringLiteral("壁紙のプレビュー"));
    Image1->setAccessibleDescription(QStringLiteral("全画面で表示します"));
    Frame2->setAccessibleName(QStringLiteral("プレビュー"));
    Frame1->setAccessibleName(Frame1->title().trimmed());
    // The sorting box is a tool of the history list, never shown.
    hideHiddenControlsFromAccessibility(Frame1);
    markFocusOfControls(this);
}

void Form1::createMenus()
{
    IDM_FILE = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    IDM_FILE->setObjectName(QStringLiteral("IDM_FILE"));
    IDM_OPEN = makeAction(QStringLiteral("IDM_OPEN"), QStringLiteral("開く(&O)..."), IDM_FILE);
    IDM_OPEN->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    IDM_SAVE = makeAction(QStringLiteral("IDM_SAVE"), QStringLiteral("別名で保存(&A)..."), IDM_FILE);
    IDM_SAVE->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    IDM_SAVE->setEnabled(false);
    separator01 = makeSeparator(QStringLiteral("separator01"), IDM_FILE);
    IDM_EXIT = makeAction(QStringLiteral("IDM_EXIT"), QStringLiteral("終了(&X)"), IDM_FILE);

    IDM_OPTION = menuBar()->addMenu(QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"));
    IDM_OPTION->setObjectName(QStringLiteral("IDM_OPTION"));
    IDM_SET = makeAction(QStringLiteral("IDM_SET"), QStringLiteral("設定(&S)..."), IDM_OPTION);
    separator02 = makeSeparator(QStringLiteral("separator02"), IDM_OPTION);
    IDM_SORT = makeAction(QStringLiteral("IDM_SORT"), QStringLiteral("ファイルのソート(&S)"), IDM_OPTION);
    IDM_SORT->setCheckable(true);
    IDM_DELETE = makeAction(QStringLiteral("IDM_DELETE"), QStringLiteral("ファイルをリストから削除(&D)"), IDM_OPTION);
    IDM_DELETE->setEnabled(false);
    IDM_CLEAR = makeAction(QStringLiteral("IDM_CLEAR"), QStringLiteral("ファイル履歴のクリア(&C)"), IDM_OPTION);
    IDM_CLEAR->setEnabled(false);

    IDM_HELP = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    IDM_HELP->setObjectName(QStringLiteral("IDM_HELP"));
    IDM_TOPIC = makeAction(QStringLiteral("IDM_TOPIC"), QStringLiteral("トピックの検索(&I)"), IDM_HELP);
    // The key for help on every desktop.
    IDM_TOPIC->setShortcut(QKeySequence(Qt::Key_F1));
    IDM_ABOUT = makeAction(QStringLiteral("IDM_ABOUT"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)..."), IDM_HELP);
}

void Form1::connectHandlers()
{
    connect(ExitBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(IDM_EXIT, &QAction::triggered, this, &QWidget::close);
}

// Call it after the entries change or Image1 is hidden. Apart from IDM_CLEAR, which follows the
// entry count both ways, it only switches commands off: showing a picture again does not bring
// back IDM_DELETE, IDM_SAVE or SetBtn here.
void Form1::CheckList()
{
    if (m_history.count() == 0) {
        IDM_CLEAR->setEnabled(false);
        IDM_DELETE->setEnabled(false);
    } else {
        IDM_CLEAR->setEnabled(true);
    }
    // isHidden asks about the picture's own state, so a window that is not on the screen yet does
    // not turn these commands off.
    if (Image1->isHidden()) {
        IDM_DELETE->setEnabled(false);
        IDM_SAVE->setEnabled(false);
        SetBtn->setEnabled(false);
    }
}

QString Form1::editText() const { return Combo1->currentText(); }

void Form1::setEditText(const QString &text) { Combo1->setEditText(text); }

void Form1::showCentred()
{
    // The constructor fixed the size, so width() and height() are right before the first show. For
    // a 425 by 276 window and a centre at (960, 540), the corner goes to (748, 402). Moving first
    // keeps the window from appearing elsewhere and then jumping.
    move(m_platform.module1->screenArea().center() - QPoint(width() / 2, height() / 2));
    show();
}
