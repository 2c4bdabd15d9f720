#pragma once

#include "about/help_search.h"

#include <QString>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QWidget>

class QHelpEngine;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;

// A text browser that reads the pages of a help file through its engine.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget *parent = nullptr);
    void setEngine(QHelpEngine *engine) { m_engine = engine; }
    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void readableLinks();

    QHelpEngine *m_engine = nullptr;
    bool m_adjustingPalette = false;
};

// The help window: contents, index and full-text search of one help file beside the page shown. Esc
// and Ctrl+W close it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override;

    // Opens a help file. When it is missing or cannot be read, the window says so and offers nothing else.
    void openFile(const QString &helpFile);

    QString helpFile() const { return m_helpFile; }
    bool isOpen() const { return m_engine != nullptr; }
    QHelpEngine *engine() const { return m_engine; }
    HelpBrowser *browser() const { return m_browser; }
    QTabWidget *tabs() const { return m_tabs; }

    // Searches the pages for the words, shows what it found on the search page and says how much.
    void search(const QString &words);
    QLineEdit *searchInput() const { return m_searchInput; }
    QListWidget *searchResults() const { return m_searchResults; }
    QLabel *searchStatus() const { return m_searchStatus; }

private:
    void closeEngine();
    void buildSearchPage();
    void indexPages(const QString &space);
    void report(const QString &text);
    void showFrontPage();
    void showPage(const QUrl &url);
    void updateTitle();

    QString m_helpFile;
    QTemporaryDir m_collectionFolder;
    int m_collections = 0;
    bool m_pageShown = false;
    QHelpEngine *m_engine = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_indexFilter = nullptr;
    HelpBrowser *m_browser = nullptr;
    HelpSearchIndex m_searchIndex;
    QLineEdit *m_searchInput = nullptr;
    QListWidget *m_searchResults = nullptr;
    QLabel *m_searchStatus = nullptr;
};
