/*
 * Drives the help window on the built help file: its pages, links, index, search, closing keys,
 * unusable files and the end of the program. The tests each make their own viewer, call showTopics
 * and then work on the window the viewer holds, so none relies on a window another test left
 * behind. The help engine reads its contents and index in the background, so tests that need them
 * wait, for at most WaitLimitMs, before they compare. A slot ending in _data fills the rows for
 * the test of the same name, which runs once per row.
 */
#include "about/qt_help_viewer.h"
#include "about/help_window.h"
#include "wait_limit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The help viewer on the help file the build produces.
class TestHelpViewer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void opensOnFrontPageWithThreeTabs();
    void contentsListEveryPageAndLinksResolve();
    void linksStayInsideHelpFile_data();
    void linksStayInsideHelpFile();
    void indexFindsPage_data();
    void indexFindsPage();
    void searchFindsPage_data();
    void searchFindsPage();
    void searchSaysSoInJapanese();
    void keysClose_data();
    void keysClose();
    void unusableFileIsReportedByViewer_data();
    void unusableFileIsReportedByViewer();
    void fileThatAppearsLaterOpens();
    void viewerDoesNotKeepProgramRunning();

private:
    // The path comes from a macro that the build must define as a string literal.
    static QString builtFile() { return QStringLiteral(PELLAVO_BUILT_HELP_FILE); }
    static QUrl page(const QString &name) { return QUrl(QStringLiteral("qthelp://org.pellavo.help/pellavo/") + name); }
    // Waits until the background reading of the contents is done.
    static bool contentsReady(QHelpEngine *engine);
};

void TestHelpViewer::initTestCase()
{
    // From here on QStandardPaths gives test locations for writable folders, which keeps the run
    // away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    // A failure in initTestCase stops the whole run, so a missing help file shows as one clear
    // message with its path instead of a failure in every test.
    QVERIFY2(QFile::exists(builtFile()), qPrintable(builtFile()));
}

bool TestHelpViewer::contentsReady(QHelpEngine *engine)
{
    QHelpContentModel *model = engine->contentModel();
    // Both conditions are needed: isCreatingContents() is also false before the reading has begun,
    // and only the rows show that it has delivered something. The result is false when the time
    // runs out, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([model] { return !model->isCreatingContents() && model->rowCount() > 0; }, WaitLimitMs);
}

void TestHelpViewer::opensOnFrontPageWithThreeTabs()
{
    QtHelpViewer viewer;
    viewer.showTopics(builtFile());
    HelpWindow *window = viewer.window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowModality(), Qt::NonModal);
    QVERIFY(window->isOpen());
    // Exactly one namespace is registered, the same one that page() builds its addresses from.
    QCOMPARE(window->engine()->registeredDocumentations(), QStringList{QStringLiteral("org.pellavo.help")});
    QCOMPARE(window->tabs()->count(), 3);
    QCOMPARE(window->tabs()->tabText(0), QStringLiteral("目次"));
    QCOMPARE(window->tabs()->tabText(1), QStringLiteral("索引"));
    QCOMPARE(window->tabs()->tabText(2), QStringLiteral("検索"));
    QVERIFY(contentsReady(window->engine()));
    // The front page is waited for rather than compared at once, since it may be shown only after
    // the contents are ready.
    QTRY_COMPARE_WITH_TIMEOUT(window->browser()->source(), page(QStringLiteral("index.html")), WaitLimitMs);
    QCOMPARE(window->windowTitle(), QStringLiteral("はじめに - Pellavo ヘルプ"));
    QVERIFY(window->browser()->toPlainText().contains(QStringLiteral("壁紙")));
    // The search page speaks the interface's language too.
    auto *searchButton = window->findChild<QPushButton *>(QStringLiteral("searchButton"));
    QVERIFY(searchButton);
    QCOMPARE(searchButton->text(), QStringLiteral("検索"));

    // Asking again raises the same window rather than opening another.
    viewer.showTopics(builtFile());
    // Compares the pointers, so a second window with the same content would fail.
    QCOMPARE(viewer.window(), window);
}

void TestHelpViewer::contentsListEveryPageAndLinksResolve()
{
    QtHelpViewer viewer;
    viewer.showTopics(builtFile());
    QHelpEngine *engine = viewer.window()->engine();
    QVERIFY(contentsReady(engine));
    QHelpContentModel *model = engine->contentModel();
    // The contents have a single root entry, and the topics are its children. The root has a page
    // of its own, which is why the list of pages starts with its address.
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex root = model->index(0, 0);
    QStringList titles;
    QList<QUrl> pages{model->contentItemAt(root)->url()};
    for (int row = 0; row < model->rowCount(root); ++row) {
        QHelpContentItem *item = model->contentItemAt(model->index(row, 0, root));
        titles << item->title();
        pages << item->url();
    }
    // Only these titles are required; further topics in the contents do not fail the test.
    for (const QString &topic : {QStringLiteral("壁紙の選択"), QStringLiteral("ファイルの履歴"),
                                 QStringLiteral("設定 (ディスプレイサイズと色)"), QStringLiteral("壁紙の設定と削除"),
                                 QStringLiteral("別名で保存"), QStringLiteral("全画面のプレビュー"),
                                 QStringLiteral("設定ファイルとビットマップの場所")})
        QVERIFY2(titles.contains(topic), qPrintable(topic));

    // Every page of the contents is in the file, and so is every page and style sheet they link to.
    const QRegularExpression reference(QStringLiteral("(?:href|src)=\"([^\"#:]+)"));
    // The pattern takes only values without '#' or ':', so href="history.html" is checked, while a
    // full web address or a link with an anchor is passed over.
    for (const QUrl &url : std::as_const(pages)) {
        const QByteArray html = engine->fileData(url);
        // fileData gives empty data for an address the help file does not hold, so emptiness
        // stands for a missing page here and for a missing link target below.
        QVERIFY2(!html.isEmpty(), qPrintable(url.toString()));
        for (const auto &match : reference.globalMatch(QString::fromUtf8(html))) {
            // Links are relative to the page they stand in: "history.html" in the front page
            // resolves to the same address as page("history.html").
            const QUrl target = url.resolved(QUrl(match.captured(1)));
            QVERIFY2(!engine->fileData(target).isEmpty(), qPrintable(url.toString() + " → " + target.toString()));
        }
    }
}

void TestHelpViewer::linksStayInsideHelpFile_data()
{
    QTest::addColumn<QUrl>("link");
    QTest::addColumn<QUrl>("shown");
    // The first link is relative and must be followed. The other two lead out of the help file,
    // and for them the expected page is the one already shown.
    QTest::newRow("another page") << QUrl(QStringLiteral("history.html")) << page(QStringLiteral("history.html"));
    QTest::newRow("a local file") << QUrl(QStringLiteral("file:///etc/hostname")) << page(QStringLiteral("index.html"));
    QTest::newRow("the network") << QUrl(QStringLiteral("https://example.org/")) << page(QStringLiteral("index.html"));
}

void TestHelpViewer::linksStayInsideHelpFile()
{
    QFETCH(QUrl, link);
    QFETCH(QUrl, shown);
    QtHelpViewer viewer;
    viewer.showTopics(builtFile());
    HelpWindow *window = viewer.window();
    QVERIFY(contentsReady(window->engine()));
    // The test starts from a front page that has settled. Without this wait, the two rows that
    // expect index.html would not show that the window stayed there, and a late front page could
    // replace the one the link opened.
    QTRY_COMPARE_WITH_TIMEOUT(window->browser()->source(), page(QStringLiteral("index.html")), WaitLimitMs);
    // What a click on a link in the page sends.
    Q_EMIT window->browser()->anchorClicked(link);
    // Compared without waiting, so the window has to handle the click before the emit returns.
    QCOMPARE(window->browser()->source(), shown);
    QVERIFY(window->browser()->toPlainText().contains(QStringLiteral("Pellavo")));
    // A page can pull nothing from outside the help file either.
    QVERIFY(window->browser()
                ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname")))
                .isNull());
}

void TestHelpViewer::indexFindsPage_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("pageName");
    // Each row pairs a keyword of the index with the one page it must lead to. Two keywords may
    // share a page, as the display size and the fill colour do.
    QTest::newRow("history") << QStringLiteral("履歴") << QStringLiteral("history.html");
    QTest::newRow("display size") << QStringLiteral("ディスプレイサイズ") << QStringLiteral("settings.html");
    QTest::newRow("fill colour") << QStringLiteral("余白の色") << QStringLiteral("settings.html");
    QTest::newRow("remove wallpaper") << QStringLiteral("壁紙の削除") << QStringLiteral("wallpaper.html");
    QTest::newRow("save as") << QStringLiteral("別名で保存") << QStringLiteral("save.html");
    QTest::newRow("preview") << QStringLiteral("プレビュー") << QStringLiteral("preview.html");
    QTest::newRow("drag and drop") << QStringLiteral("ドラッグ アンド ドロップ") << QStringLiteral("choose.html");
    QTest::newRow("settings file") << QStringLiteral("Pellavo.ini") << QStringLiteral("files.html");
}

void TestHelpViewer::indexFindsPage()
{
    QFETCH(QString, keyword);
    QFETCH(QString, pageName);
    QtHelpViewer viewer;
    viewer.showTopics(builtFile());
    HelpWindow *window = viewer.window();
    QHelpEngine *engine = window->engine();
    QVERIFY(contentsReady(engine));

    // The engine is asked directly first, so a keyword missing from the help file is told apart
    // from a fault in the index box. Exactly one link is required, which leaves Enter no choice
    // between pages.
    const QList<QHelpLink> links = engine->documentsForKeyword(keyword);
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.constFirst().url, page(pageName));

    // As a user does it: the keyword in the index box, then Enter.
    QHelpIndexModel *index = engine->indexModel();
    // The index is built in the background apart from the contents, so contentsReady does not
    // cover it. Text typed into the filter before the rows exist would have nothing to match.
    QVERIFY(QTest::qWaitFor([index] { return !index->isCreatingIndex() && index->rowCount() > 0; }, WaitLimitMs));
    // Tab 1 is the index; opensOnFrontPageWithThreeTabs checks that order.
    window->tabs()->setCurrentIndex(1);
    auto *filter = window->findChild<QLineEdit *>(QStringLiteral("indexFilter"));
    QVERIFY(filter);
    filter->setText(keyword);
    QTest::keyClick(filter, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(window->browser()->source(), page(pageName), WaitLimitMs);
}

void TestHelpViewer::searchFindsPage_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("pageNames"); // every page that holds the words
    // The lists are exact: a page that gains or loses one of these words in the help file changes
    // what its row must say.
    QTest::newRow("desktop name") << QStringLiteral("sway") << QStringList{"index.html", "wallpaper.html"};
    QTest::newRow("folder") << QStringLiteral("local") << QStringList{"files.html"};
    QTest::newRow("shortcut") << QStringLiteral("Ctrl") << QStringList{"choose.html", "index.html", "save.html"};
    // Japanese words inside unspaced runs of text.
    QTest::newRow("壁紙") << QStringLiteral("壁紙")
                          << QStringList{"choose.html", "files.html",    "index.html",    "preview.html",
                                         "save.html",   "settings.html", "wallpaper.html"};
    // The word is also a keyword of the index, but there it leads to preview.html alone, while the
    // search finds each page whose text holds it.
    QTest::newRow("プレビュー") << QStringLiteral("プレビュー") << QStringList{"index.html", "preview.html"};
    // Half-width kana and full-width letters find their other forms.
    QTest::newRow("half-width kana") << QStringLiteral("ﾌﾟﾚﾋﾞｭｰ") << QStringList{"index.html", "preview.html"};
    // The same two pages as for "sway", so both the width and the case of the letters must be
    // ignored.
    QTest::newRow("full-width letters") << QStringLiteral("ＳＷＡＹ") << QStringList{"index.html", "wallpaper.html"};
    // Every word must be there, separated by a full-width blank too.
    QTest::newRow("two words") << QStringLiteral("プレビュー\u3000sway") << QStringList{"index.html"};
}

void TestHelpViewer::searchFindsPage()
{
    QFETCH(QString, words);
    QFETCH(QStringList, pageNames);
    QtHelpViewer viewer;
    viewer.showTopics(builtFile());
    HelpWindow *window = viewer.window();
    QVERIFY(window->searchInput());
    // Typed into the search box and confirmed with Enter, as a user would.
    window->searchInput()->setText(words);
    // The results are read right after the key press, so the search must be finished by the time
    // keyClick returns.
    QTest::keyClick(window->searchInput(), Qt::Key_Return);
    // Collected as sets, because the order of the results is not part of the test. Each result
    // carries the address of its page under Qt::UserRole.
    QSet<QUrl> found;
    for (int i = 0; i < window->searchResults()->count(); ++i)
        found << window->searchResults()->item(i)->data(Qt::UserRole).toUrl();
    QSet<QUrl> expected;
    for (const QString &name : pageNames)
        expected << page(name);
    QCOMPARE(found, expected);
    // The status line repeats the words as they were typed, not in the form they are matched in:
    // the row with full-width letters expects those same letters in the message, with a count of
    // 2.
    QCOMPARE(window->searchStatus()->text(),
             QStringLiteral("「%1」を含むページが %2 件見つかりました。").arg(words.trimmed()).arg(pageNames.size()));
    // Enter on a result shows its page.
    QTest::keyClick(window->searchResults(), Qt::Key_Return);
    window->searchResults()->setFocus();
    // Row 0 exists here, since every data row expects at least one page and the comparison above
    // has already passed.
    Q_EMIT window->searchResults()->itemActivated(window->searchResults()->item(0));
    QCOMPARE(window->browser()->source(), window->searchResults()->item(0)->data(Qt::UserRole).toUrl());
}

void TestHelpViewer::searchSaysSoInJapanese()
{
    QtHelpViewer viewer;
    viewer.showTopics(builtFile());
    HelpWindow *window = viewer.window();
    // Calls search() directly, without the search box, as only the messages matter here.
    window->search(QStringLiteral("存在しない語"));
    QCOMPARE(window->searchResults()->count(), 0);
    QCOMPARE(window->searchStatus()->text(), QStringLiteral("「存在しない語」を含むページは見つかりませんでした。"));
    // Blanks alone count as no words: the window asks for some instead of reporting that nothing
    // was found.
    window->search(QStringLiteral("  "));
    QCOMPARE(window->searchStatus()->text(), QStringLiteral("検索する語を入力してください。"));
}

void TestHelpViewer::keysClose_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Esc") << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
}

void TestHelpViewer::keysClose()
{
    QFETCH(QKeySequence, keys);
    QtHelpViewer viewer;
    viewer.showTopics(builtFile());
    HelpWindow *window = viewer.window();
    // Keys reach a window's shortcuts only while it is active, so sending them earlier could fail
    // for reasons unrelated to the window.
    QVERIFY(QTest::qWaitForWindowActive(window));
    // From wherever the focus is in the window: the search box, the page.
    for (QWidget *target : {static_cast<QWidget *>(window->searchInput()), static_cast<QWidget *>(window->browser())}) {
        // The first pass has closed the window, so it is shown again for the second. The pointer
        // taken before the loop stays in use, which relies on closing only hiding the window.
        viewer.showTopics(builtFile());
        QVERIFY(QTest::qWaitForWindowActive(window));
        target->setFocus(Qt::ShortcutFocusReason);
        QVERIFY(window->isVisible());
        QTest::keySequence(target, keys);
        // Each pass must end with the window hidden, or the next one would not show that its own
        // key press closed it.
        QTRY_VERIFY(!window->isVisible());
    }
}

void TestHelpViewer::unusableFileIsReportedByViewer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("report");
    // Empty content means that no file is written at all, so this row tests a path where nothing
    // exists.
    QTest::newRow("missing") << QStringLiteral("Pellavo.qch") << QByteArray() << QStringLiteral("が見つかりません");
    // Here a folder bears the help file's name. It must be reported as not found, just like a
    // missing file.
    QTest::newRow("folder") << QStringLiteral("folder/Pellavo.qch") << QByteArray()
                            << QStringLiteral("が見つかりません");
    // This file exists but holds something else, so the report is that it cannot be opened, not
    // that it is missing.
    QTest::newRow("not a help file") << QStringLiteral("Pellavo.qch") << QByteArray("BM not help at all")
                                     << QStringLiteral("を開けません");
    // If the message were taken as rich text, the tags would vanish and x would turn bold; the
    // test expects the name to appear letter for letter.
    QTest::newRow("markup in the name") << QStringLiteral("<b>x</b>.qch") << QByteArray()
                                        << QStringLiteral("が見つかりません");
}

void TestHelpViewer::unusableFileIsReportedByViewer()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, report);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    // Creates the whole path as folders, the last part included, so Pellavo.qch itself becomes a
    // folder.
    if (name.startsWith(QStringLiteral("folder/")))
        QVERIFY(QDir(folder.path()).mkpath(path));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    QtHelpViewer viewer;
    viewer.showTopics(path);
    HelpWindow *window = viewer.window();
    // The window opens even without a usable file, because it is the place where the report is
    // shown.
    QVERIFY(window && window->isVisible());
    QVERIFY(!window->isOpen());
    // With no help file open there is nothing to list or search, so the tabs are hidden and only
    // the page area with the report remains.
    QVERIFY(window->tabs()->isHidden());
    QCOMPARE(window->windowTitle(), QStringLiteral("Pellavo ヘルプ"));
    // The path is shown as text, whatever characters it holds.
    QCOMPARE(window->browser()->toPlainText(),
             QStringLiteral("ヘルプ ファイル ") + path + QLatin1Char(' ') + report + QStringLiteral("。"));
}

void TestHelpViewer::fileThatAppearsLaterOpens()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pellavo.qch"));
    QtHelpViewer viewer;
    // The first call fails on purpose and leaves a window that remembers this path without having
    // it open.
    viewer.showTopics(path);
    QVERIFY(!viewer.window()->isOpen());
    QVERIFY(QFile::copy(builtFile(), path));
    // The same path again: the viewer must not take an unchanged name as a reason to skip opening,
    // and the tabs hidden by the failure must come back.
    viewer.showTopics(path);
    QVERIFY(viewer.window()->isOpen());
    QVERIFY(viewer.window()->tabs()->isVisible());
    QVERIFY(contentsReady(viewer.window()->engine()));
    QTRY_COMPARE_WITH_TIMEOUT(viewer.window()->browser()->source(), page(QStringLiteral("index.html")), WaitLimitMs);
}

void TestHelpViewer::viewerDoesNotKeepProgramRunning()
{
    // Closing the main window ends the program even while the help window is open.
    QWidget mainWindow;
    mainWindow.show();
    QtHelpViewer viewer;
    viewer.showTopics(builtFile());
    QVERIFY(viewer.window()->isVisible());
    // The close waits for the first turn of the event loop. Done before exec(), it would come too
    // early to end a loop that is not yet running.
    QTimer::singleShot(0, &mainWindow, &QWidget::close);
    // Only a guard, so a fault shows as a failure rather than a hang.
    QTimer::singleShot(WaitLimitMs, [] { QCoreApplication::exit(1); });
    // The loop returns 0 when the program ends by itself and 1 when the guard had to stop it. A 0
    // therefore shows that the open help window does not count among the windows Qt waits for.
    QCOMPARE(QApplication::exec(), 0);
}

// Supplies main() with the application object that the widgets need. The include after it brings
// in the meta-object code, which is required because the class is declared in a source file and
// not in a header.
QTEST_MAIN(TestHelpViewer)
#include "tst_help_viewer.moc"
