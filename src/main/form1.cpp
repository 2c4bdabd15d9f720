#include "main/form1.h"

#include "main/history_box.h"
#include "picture/canvas.h"
#include "picture/picture_holder.h"
#include "platform/common_dialog.h"
#include "platform/module1.h"
#include "widgets/image_control.h"
#include "widgets/program_icon.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {

// The window's client area in pixels.
constexpr int ClientWidth = 425;
constexpr int ClientHeight = 254;

QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent, int x, int y)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(x, y, 89, 25);
    button->setAutoDefault(false);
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
    setFixedSize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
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
    // The kinds phones, cameras and the web bring today stand between the first kinds and all files.
    CommonDialog1->Filter =
        QStringLiteral("イメージファイル (*.bmp,*.gif,*.jpg)|*.bmp;*.gif;*.jpg"
                       "|その他のイメージファイル (*.png,*.webp,*.heic,*.heif,*.avif,*.jxl,*.tif,*.tiff)"
                       "|*.png;*.webp;*.heic;*.heif;*.avif;*.jxl;*.tif;*.tiff|すべてのファイル(*.*)|*.*");
    CommonDialog1->InitDir = QStringLiteral("/");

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
    CommonDialog2->InitDir = QStringLiteral("/");

    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // The completer would rewrite the edit text while the user types.
    Combo1->setCompleter(nullptr);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setGeometry(128, 24, 249, std::max(20, Combo1->sizeHint().height()));

    Frame2 = new QGroupBox(Frame1);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(136, 72, 209, 145);

    Image1 = new ImageControl(Frame2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(24, 16, 160, 120);

    SelBtn = makeButton(QStringLiteral("SelBtn"), QStringLiteral("壁紙の選択(&B)"), Frame1, 16, 24);
    SetBtn = makeButton(QStringLiteral("SetBtn"), QStringLiteral("壁紙に設定"), Frame1, 16, 88);
    SetBtn->setEnabled(false);

    for (QWidget *widget :
         {static_cast<QWidget *>(Frame1), static_cast<QWidget *>(Frame2), static_cast<QWidget *>(Image1)})
        widget->setFocusPolicy(Qt::NoFocus);
    setTabOrder(SelBtn, SetBtn);
    setTabOrder(SetBtn, DelBtn);
    setTabOrder(DelBtn, ExitBtn);
    setTabOrder(ExitBtn, Combo1);
    SelBtn->setFocus();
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
    IDM_ABOUT = makeAction(QStringLiteral("IDM_ABOUT"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)..."), IDM_HELP);
}

void Form1::connectHandlers()
{
    connect(ExitBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(IDM_EXIT, &QAction::triggered, this, &QWidget::close);
}

void Form1::CheckList()
{
    if (m_history.count() == 0) {
        IDM_CLEAR->setEnabled(false);
        IDM_DELETE->setEnabled(false);
    } else {
        IDM_CLEAR->setEnabled(true);
    }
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
    move(m_platform.module1->screenArea().center() - QPoint(width() / 2, height() / 2));
    show();
}
