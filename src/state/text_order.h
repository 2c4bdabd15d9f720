#pragma once

#include <QString>
#include <QStringList>

// The one order in which the program sorts texts: that of the user's locale, letter case ignored,
// as a sorted list box keeps its entries.
int compareTexts(const QString &a, const QString &b);

// The texts in that order; texts that compare equal keep the order they were given in, as when each
// is added in turn to a sorted list box.
QStringList sortedTexts(const QStringList &texts);
