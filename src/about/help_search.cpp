/*
 * Finds help pages by text in two stages: a bigram table narrows the pages cheaply, then a count
 * in each page's folded text confirms them. Pages and queries go through the same folding, without
 * which they would not meet. Pages are known by their position in m_pages, and the lists in the
 * table hold these positions in ascending order, which both adding and intersecting rely on.
 * Clearing therefore has to empty both together.
 */
#include "about/help_search.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int ExcerptBefore = 20;
constexpr int ExcerptLength = 60;

QString runBlanksTogether(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
}

} // namespace

// NFKC comes first because it turns a full-width blank into a plain one, which the blank pattern
// and the splitting of the query then recognise.
QString HelpSearchIndex::folded(const QString &text)
{
    return runBlanksTogether(text.normalized(QString::NormalizationForm_KC).toCaseFolded());
}

void HelpSearchIndex::clear()
{
    m_pages.clear();
    m_bigrams.clear();
}

void HelpSearchIndex::addPage(const QUrl &url, const QString &title, const QString &text)
{
    const int index = int(m_pages.size());
    const QString shown = runBlanksTogether(title + QLatin1Char(' ') + text);
    m_pages.append({url, title, shown, folded(shown)});
    const QString &content = m_pages.constLast().folded;
    // "海の色" is entered under "海の" and "の色". Pages arrive in ascending order, so looking at the
    // last entry is enough to keep a page from being listed twice under one pair.
    for (qsizetype i = 0; i + 1 < content.size(); ++i) {
        QList<int> &pages = m_bigrams[content.mid(i, 2)];
        if (pages.isEmpty() || pages.constLast() != index)
            pages.append(index);
    }
}

// The result may hold too many pages but misses none: a page with "ab" and "bc" in different
// places is a candidate for "abc". A word of one character has no pair, so every page is returned.
QList<int> HelpSearchIndex::candidates(const QString &word) const
{
    QList<int> pages;
    if (word.size() < 2) {
        for (int i = 0; i < m_pages.size(); ++i)
            pages << i;
        return pages;
    }
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        const QList<int> holding = m_bigrams.value(word.mid(i, 2));
        if (i == 0) {
            pages = holding;
        } else {
            QList<int> both;
            // Both lists must be sorted for this, as addPage leaves them.
            std::set_intersection(pages.cbegin(), pages.cend(), holding.cbegin(), holding.cend(),
                                  std::back_inserter(both));
            pages = both;
        }
        if (pages.isEmpty())
            break;
    }
    return pages;
}

QList<HelpSearchIndex::Hit> HelpSearchIndex::search(const QString &query) const
{
    const QStringList words = folded(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    QList<std::pair<qsizetype, int>> found; // occurrences, page
    // Only the first word narrows the pages; the loop checks all the words, the first included.
    QList<int> pages = candidates(words.constFirst());
    for (const int page : std::as_const(pages)) {
        const QString &content = m_pages.at(page).folded;
        qsizetype occurrences = 0;
        bool all = true;
        for (const QString &word : words) {
            const qsizetype count = content.count(word);
            if (count == 0) {
                all = false;
                break;
            }
            occurrences += count;
        }
        if (all)
            found.append({occurrences, page});
    }
    // Being stable, the sort leaves pages with equal counts in the order they were added.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    QList<Hit> hits;
    for (const auto &[occurrences, page] : std::as_const(found)) {
        const Page &p = m_pages.at(page);
        // Folding keeps the length of most texts; where it does not, the excerpt starts at the top.
        qsizetype at = p.folded.indexOf(words.constFirst());
        if (p.folded.size() != p.text.size())
            at = 0;
        // A match at 50 gives characters 30 to 89 with "…" in front, and "…" behind if the text is
        // longer than 90; a match at 5 starts at 0 without the front mark.
        const qsizetype start = std::max<qsizetype>(0, at - ExcerptBefore);
        QString excerpt = p.text.mid(start, ExcerptLength);
        if (start > 0)
            excerpt.prepend(QStringLiteral("…"));
        if (start + ExcerptLength < p.text.size())
            excerpt.append(QStringLiteral("…"));
        hits.append({p.url, p.title, excerpt});
    }
    return hits;
}
