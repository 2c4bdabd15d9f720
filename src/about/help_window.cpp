/*
 * Shows the pages of a Qt help file in a browser beside tabs for contents, index and search.
 * Opening a file first tears down the previous engine, then registers the new file, builds the
 * tabs around the new engine's widgets and reads the pages into the search index. Links, contents,
 * index and search results all lead to showPage, which sets the browser's source; the browser then
 * asks the engine for the data through loadResource. The contents arrive later than the rest, so
 * the front page is tried both at the end of opening and when they are ready.
 */
#include "about/help_window.h"
#include "base/color_value.h"
#include "widgets/accessibility.h"
#include "widgets/focus_mark.h"
#include "widgets/program_icon.h"

#include <QFileInfo>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QString windowCaption() { return QStringLiteral("Pellavo ヘルプ"); }

} // namespace

HelpBrowser::HelpBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    // Links are followed by the window, which keeps to the help file's own pages.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    readableLinks();
}

// readableLinks sets the palette, which sends another PaletteChange to this same method; the flag
// keeps that from recursing without end.
void HelpBrowser::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_adjustingPalette)
        readableLinks();
}

void HelpBrowser::readableLinks()
{
    // A dark palette's link colour may stand too near its page colour to be read.
    QPalette colors = palette();
    // The link colours are judged against the Base role, since that is what the browser paints
    // behind its text.
    const QColor page = colors.color(QPalette::Base);
    for (const QPalette::ColorRole role : {QPalette::Link, QPalette::LinkVisited})
        colors.setColor(role, standingOut(colors.color(role), page, 4.5));
    m_adjustingPalette = true;
    setPalette(colors);
    m_adjustingPalette = false;
    // The pages take their link colour from the application's palette when they are read in.
    document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(colors.color(QPalette::Link).name()));
}

// A relative name, such as a picture's in a page, is resolved against the page being shown and so
// gets its qthelp scheme. Any other scheme, or having no engine, yields an invalid QVariant, which
// the browser treats as nothing found.
QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type);
    // Pages, pictures and style sheets come only from the help file, never from the disk or the network.
    const QUrl url = source().resolved(name);
    if (url.scheme() == QLatin1String("qthelp") && m_engine)
        return m_engine->fileData(url);
    return {};
}

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(windowCaption());
    setWindowIcon(programIcon());
    // The main window alone decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAccessibleRole(this, QAccessible::Window);
    // The keys that close a viewer window on the desktops.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    auto *splitter = new QSplitter(this);
    m_tabs = new QTabWidget(splitter);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_browser = new HelpBrowser(splitter);
    m_browser->setObjectName(QStringLiteral("browser"));
    m_browser->setAccessibleName(QStringLiteral("ヘルプのページ"));
    m_browser->verticalScrollBar()->setAccessibleName(QStringLiteral("ページの縦スクロール"));
    m_browser->horizontalScrollBar()->setAccessibleName(QStringLiteral("ページの横スクロール"));
    m_tabs->setAccessibleName(QStringLiteral("目次、索引、検索"));
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    // Index 1 is the browser, so width gained by enlarging the window goes to the page rather than
    // to the tabs.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 560});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    resize(820, 600);

    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::updateTitle);
    // With setOpenLinks(false) a click only emits this signal. The link may be relative, and
    // showPage refuses a URL without the qthelp scheme, so it is resolved against the current page
    // first.
    connect(m_browser, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &link) { showPage(m_browser->source().resolved(link)); });
}

// The tabs and the browser are children of the window and still exist while this body runs, which
// closeEngine needs.
HelpWindow::~HelpWindow() { closeEngine(); }

// Brings the window back to having no help file. It also works when no engine was ever set, as on
// the first openFile: there are then no engine widgets to rescue and deleting a null engine does
// nothing.
void HelpWindow::closeEngine()
{
    // The engine's own widgets sit in pages built here; they are taken out before the pages go, and
    // whichever of them the engine does not delete itself is deleted after it.
    QList<QPointer<QWidget>> engineWidgets;
    // QPointer turns null when its widget is destroyed, so the last loop deletes only the widgets
    // that outlived the engine.
    if (m_engine)
        engineWidgets = {m_engine->contentWidget(), m_engine->indexWidget()};
    for (const QPointer<QWidget> &widget : std::as_const(engineWidgets))
        widget->setParent(nullptr);
    // removeTab does not delete the page, so pages built here are deleted by hand. Deleting the
    // index page would take the engine's index widget with it, had that not been given a null
    // parent above.
    while (m_tabs->count() > 0) {
        QWidget *page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        if (!engineWidgets.contains(page))
            delete page;
    }
    // The browser lets go of the engine before it is deleted, or a later loadResource would use a
    // dangling pointer.
    m_browser->setEngine(nullptr);
    // These controls went with their tab pages. Search tests m_searchResults for null, so it must
    // not keep the old address.
    m_indexFilter = nullptr;
    m_searchInput = nullptr;
    m_searchResults = nullptr;
    m_searchStatus = nullptr;
    m_searchIndex.clear();
    delete m_engine;
    m_engine = nullptr;
    for (const QPointer<QWidget> &widget : std::as_const(engineWidgets))
        delete widget.data();
}

// Puts a message where the page would be. The tabs stay hidden until an openFile succeeds, and
// clearing the history leaves no way back to pages of the file just closed.
void HelpWindow::report(const QString &text)
{
    m_tabs->hide();
    m_browser->clearHistory();
    // The message can contain a file path, so it is escaped: a "<" or "&" in a folder's name would
    // otherwise be read as markup.
    m_browser->setHtml(QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()));
    // setHtml does not change the source, so updateTitle is not called and the caption is reset
    // here.
    setWindowTitle(windowCaption());
}

// On failure the window is left without an engine and with a message in the browser. The previous
// file is closed in any case, even when the new one turns out to be missing.
void HelpWindow::openFile(const QString &helpFile)
{
    closeEngine();
    m_helpFile = helpFile;
    if (!QFileInfo(helpFile).isFile()) {
        report(QStringLiteral("ヘルプ ファイル %1 が見つかりません。").arg(helpFile));
        return;
    }
    const QString cannotOpen = QStringLiteral("ヘルプ ファイル %1 を開けません。").arg(helpFile);
    // An empty namespace means that the file cannot be read as a Qt help file, which is found out
    // here before an engine is made for it.
    const QString space = QHelpEngineCore::namespaceName(helpFile);
    if (space.isEmpty() || !m_collectionFolder.isValid()) {
        report(cannotOpen);
        return;
    }
    // The collection is a scratch file of this run, so nothing is left in the user's folders.
    const QString collection = m_collectionFolder.filePath(QStringLiteral("help%1.qhc").arg(++m_collections));
    // Kept in a local until set-up and registration have both succeeded, so m_engine is either
    // null or ready for use. Each opening has a collection file of its own, so it does not meet
    // the registrations of an earlier one.
    auto *engine = new QHelpEngine(collection, this);
    engine->setUsesFilterEngine(true);
    // The scratch collection is written while the file is registered.
    engine->setReadOnly(false);
    // The contents are read in the background; the front page is shown once they are there.
    connect(engine->contentModel(), &QHelpContentModel::contentsCreated, this, &HelpWindow::showFrontPage);
    // setupData has to come first, as it opens the collection that the file is registered in.
    // Should the contents signal arrive meanwhile, showFrontPage returns at once because m_engine
    // is still null.
    if (!engine->setupData() || !engine->registerDocumentation(helpFile)) {
        delete engine;
        report(cannotOpen);
        return;
    }
    m_engine = engine;
    m_browser->setEngine(engine);

    QHelpContentWidget *contents = engine->contentWidget();
    contents->setObjectName(QStringLiteral("contents"));
    // The engine's widget is itself the tab page here, while the index widget lies inside a page
    // of ours; closeEngine has to handle both.
    m_tabs->addTab(contents, QStringLiteral("目次"));
    connect(contents, &QHelpContentWidget::linkActivated, this, &HelpWindow::showPage);

    auto *indexPage = new QWidget;
    auto *indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(0, 4, 0, 0);
    m_indexFilter = new QLineEdit(indexPage);
    m_indexFilter->setObjectName(QStringLiteral("indexFilter"));
    m_indexFilter->setPlaceholderText(QStringLiteral("キーワードを入力"));
    QHelpIndexWidget *index = engine->indexWidget();
    index->setObjectName(QStringLiteral("index"));
    indexLayout->addWidget(m_indexFilter);
    indexLayout->addWidget(index);
    m_tabs->addTab(indexPage, QStringLiteral("索引"));
    connect(m_indexFilter, &QLineEdit::textChanged, index,
            [index](const QString &text) { index->filterIndices(text); });
    // Enter in the filter opens the index's current keyword, so the keyboard need not leave the
    // input.
    connect(m_indexFilter, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink &document, const QString &) { showPage(document.url); });
    // Emitted instead of documentActivated when a keyword leads to several pages; the first of
    // them is shown without asking.
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink> &documents, const QString &) {
                if (!documents.isEmpty())
                    showPage(documents.constFirst().url);
            });

    contents->setAccessibleName(QStringLiteral("目次"));
    index->setAccessibleName(QStringLiteral("索引"));
    m_indexFilter->setAccessibleName(QStringLiteral("キーワード"));
    buildSearchPage();
    // Needs m_engine set and the index emptied by closeEngine. It reads every html page before
    // openFile returns, so a large help file delays the opening.
    indexPages(space);

    markFocusOfControls(this);
    m_tabs->show();
    m_browser->clearHistory();
    m_browser->clear();
    // Must be reset before the call below, which does nothing once a page counts as shown. If the
    // contents are not ready yet, that call returns and contentsCreated brings the next one.
    m_pageShown = false;
    showFrontPage();
}

void HelpWindow::buildSearchPage()
{
    // Qt Help's own search finds no Japanese word inside a run of text and answers in English; this
    // page searches the pages' text itself.
    auto *searchPage = new QWidget;
    auto *layout = new QVBoxLayout(searchPage);
    layout->setContentsMargins(0, 4, 0, 0);
    auto *row = new QHBoxLayout;
    m_searchInput = new QLineEdit(searchPage);
    m_searchInput->setObjectName(QStringLiteral("searchInput"));
    m_searchInput->setPlaceholderText(QStringLiteral("検索する語を入力"));
    m_searchInput->setAccessibleName(QStringLiteral("検索する語"));
    auto *button = new QPushButton(QStringLiteral("検索"), searchPage);
    button->setObjectName(QStringLiteral("searchButton"));
    row->addWidget(m_searchInput, 1);
    row->addWidget(button);
    layout->addLayout(row);
    m_searchStatus = new QLabel(searchPage);
    m_searchStatus->setObjectName(QStringLiteral("searchStatus"));
    m_searchStatus->setWordWrap(true);
    layout->addWidget(m_searchStatus);
    m_searchResults = new QListWidget(searchPage);
    m_searchResults->setObjectName(QStringLiteral("searchResults"));
    m_searchResults->setAccessibleName(QStringLiteral("検索結果"));
    m_searchResults->setWordWrap(true);
    layout->addWidget(m_searchResults, 1);
    m_tabs->addTab(searchPage, QStringLiteral("検索"));

    // Enter and the button run the same search; nothing is searched while typing.
    connect(m_searchInput, &QLineEdit::returnPressed, this, [this] { search(m_searchInput->text()); });
    connect(button, &QPushButton::clicked, this, [this] { search(m_searchInput->text()); });
    // The URL was stored under UserRole by search when it made the item.
    connect(m_searchResults, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { showPage(item->data(Qt::UserRole).toUrl()); });
}

// Only files with the html extension are read, so a page named otherwise can be shown but not
// found by searching.
void HelpWindow::indexPages(const QString &space)
{
    for (const QUrl &url : m_engine->files(space, QString(), QStringLiteral("html"))) {
        QTextDocument page;
        // Passing the page through a QTextDocument strips the markup, so tags and attributes are
        // not searched. The bytes are taken as UTF-8 whatever charset the page declares.
        page.setHtml(QString::fromUtf8(m_engine->fileData(url)));
        const QString title = page.metaInformation(QTextDocument::DocumentTitle);
        m_searchIndex.addPage(url, title.isEmpty() ? url.fileName() : title, page.toPlainText());
    }
}

// Each search replaces the previous results, and an input of nothing but blanks leaves the list
// empty with a prompt in the status line.
void HelpWindow::search(const QString &words)
{
    if (!m_searchResults)
        return;
    m_searchResults->clear();
    const QString shown = words.trimmed();
    if (shown.isEmpty()) {
        m_searchStatus->setText(QStringLiteral("検索する語を入力してください。"));
        return;
    }
    const QList<HelpSearchIndex::Hit> hits = m_searchIndex.search(shown);
    for (const HelpSearchIndex::Hit &hit : hits) {
        // Giving the list as parent also adds the item to it, so the rows keep the order of the
        // hits.
        auto *item = new QListWidgetItem(hit.title + QLatin1Char('\n') + hit.excerpt, m_searchResults);
        item->setData(Qt::UserRole, hit.url);
        item->setToolTip(hit.excerpt);
    }
    if (hits.isEmpty()) {
        m_searchStatus->setText(QStringLiteral("「%1」を含むページは見つかりませんでした。").arg(shown));
    } else {
        m_searchStatus->setText(
            QStringLiteral("「%1」を含むページが %2 件見つかりました。").arg(shown).arg(hits.size()));
        // With a current row set, the arrow keys start from the best hit once the list has the
        // focus.
        m_searchResults->setCurrentRow(0);
    }
}

// May be called any number of times: it acts only when the contents are complete and no page has
// been shown since the file was opened, so late contents do not pull the reader away from a page
// already chosen.
void HelpWindow::showFrontPage()
{
    if (!m_engine || m_pageShown)
        return;
    QHelpContentModel *model = m_engine->contentModel();
    if (model->isCreatingContents() || model->rowCount() == 0)
        return;
    m_engine->contentWidget()->expandToDepth(0);
    // The front page is the first top-level entry of the contents.
    if (QHelpContentItem *front = model->contentItemAt(model->index(0, 0)))
        showPage(front->url());
}

// The one gate to the browser's source: a URL that is invalid or has another scheme, such as a web
// link in a page, is dropped without a message.
void HelpWindow::showPage(const QUrl &url)
{
    if (!m_engine || !url.isValid() || url.scheme() != QLatin1String("qthelp"))
        return;
    m_pageShown = true;
    // This loads the page through loadResource, and the resulting sourceChanged updates the
    // caption.
    m_browser->setSource(url);
}

// A page titled "設定" gives "設定 - Pellavo ヘルプ". A page without a title, or one titled like the
// window itself, gives the plain caption, so the name is not doubled.
void HelpWindow::updateTitle()
{
    const QString page = m_browser->documentTitle();
    if (page.isEmpty() || page == windowCaption())
        setWindowTitle(windowCaption());
    else
        setWindowTitle(page + QStringLiteral(" - ") + windowCaption());
}
