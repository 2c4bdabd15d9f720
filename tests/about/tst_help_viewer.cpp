#include "platform/help_viewer.h"
#include "platform/help_window.h"

#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

class TestHelpViewer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void explore();
};

void TestHelpViewer::explore()
{
    QtHelpViewer viewer;
    viewer.showTopics(QStringLiteral(PELLAVO_BUILT_HELP_FILE));
    HelpWindow *window = viewer.window();
    QVERIFY(window);
    qDebug() << window->browser()->toPlainText();
    QVERIFY(window->isOpen());
    QHelpEngine *engine = window->engine();
    qDebug() << engine->registeredDocumentations();
    QTest::qWait(1000);
    qDebug() << engine->contentModel()->rowCount() << engine->indexModel()->rowCount()
             << engine->contentModel()->isCreatingContents();
    qDebug() << window->browser()->source() << window->windowTitle();
    const QList<QHelpLink> links = engine->documentsForKeyword(QStringLiteral("履歴"));
    for (const auto &l : links) qDebug() << l.url << l.title;
    QSignalSpy finished(engine->searchEngine(), &QHelpSearchEngine::searchingFinished);
    QSignalSpy indexed(engine->searchEngine(), &QHelpSearchEngine::indexingFinished);
    engine->searchEngine()->reindexDocumentation();
    qDebug() << indexed.wait(10000);
    engine->searchEngine()->search(QStringLiteral("Pellavo.ini"));
    QVERIFY(finished.wait(5000));
    qDebug() << finished.first();
    for (const auto &r : engine->searchEngine()->searchResults(0, 10)) qDebug() << r.url() << r.title();
    for (QString w : {"Pellavo", "BMP", "bmp", "Ctrl", "履歴", "PV_saved.bmp", "pcmanfm-qt", "sway"}) {
    engine->searchEngine()->search(w);
    QVERIFY(finished.wait(5000));
    qDebug() << w << finished.last(); }
    engine->searchEngine()->search(QStringLiteral("履歴"));
    QVERIFY(finished.wait(5000));
    qDebug() << finished.last();
}

QTEST_MAIN(TestHelpViewer)
#include "tst_help_viewer.moc"
