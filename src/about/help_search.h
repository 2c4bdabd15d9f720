#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

// The full-text search of the help pages. Japanese runs have no blanks between their words, so the
// index keeps every pair of neighbouring characters (a bigram) of each page rather than words: a
// page holds a search word when it holds all of the word's pairs in a row, which the page's text
// then confirms. Letters are compared as NFKC folds them, without case, so half-width and full-width
// kana and letters find each other.
class HelpSearchIndex {
public:
    struct Hit {
        QUrl url;
        QString title;
        QString excerpt; // the text around the first place found
    };

    void clear();
    void addPage(const QUrl &url, const QString &title, const QString &text);
    int pageCount() const { return int(m_pages.size()); }

    // The pages that hold every word of the query (words separated by blanks, full-width blanks
    // included), those that hold them most often first; empty for an empty query.
    QList<Hit> search(const QString &query) const;

    // The form in which texts are compared.
    static QString folded(const QString &text);

private:
    struct Page {
        QUrl url;
        QString title;
        QString text;   // as shown, blanks run together
        QString folded; // the same, folded, character for character where folding keeps lengths
    };
    QList<int> candidates(const QString &word) const;

    QList<Page> m_pages;
    QHash<QString, QList<int>> m_bigrams; // each pair of characters to the pages that hold it, in order
};
