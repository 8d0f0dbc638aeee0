#pragma once

#include <QString>

// The texts a count report writes: the account item's title, the window's count label and the
// summary of a window's first check.
class CountTexts {
public:
    // "alice@example.org (3)"
    static QString AccountTitle(const QString& email, qint64 count);
    // "3 Messages"
    static QString CountLabel(qint64 count, const QString& word);
    // "3 berichten op server.", "1 bericht op server.", "3 Unseen berichten op server."
    static QString Summary(qint64 count, bool unseen, const QString& unseenWord, const QString& one,
                           const QString& many);
};
