#include "state/text_order.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

const QCollator &collator()
{
    static const QCollator instance = [] {
        // The C locale would compare code points, capitals before small letters; the plain Unicode
        // order (which English keeps untailored) is what a user of such a system expects.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        QCollator c{locale};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return instance;
}

} // namespace

int compareTexts(const QString &a, const QString &b) { return collator().compare(a, b); }

QStringList sortedTexts(const QStringList &texts)
{
    // Sort keys are built once per text, which is far cheaper than comparing texts afresh each time.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(texts.size()));
    for (const QString &text : texts)
        keys.push_back(collator().sortKey(text));
    std::vector<qsizetype> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    QStringList sorted;
    sorted.reserve(texts.size());
    for (qsizetype index : order)
        sorted << texts.at(index);
    return sorted;
}
