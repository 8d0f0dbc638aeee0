/*
 * Builds the count texts by plain joining, with numbers written without any locale grouping.
 */
#include "checker/CountTexts.h"

QString CountTexts::AccountTitle(const QString& email, qint64 count) {
    return email + QLatin1String(" (") + QString::number(count) + u')';
}

QString CountTexts::CountLabel(qint64 count, const QString& word) {
    return QString::number(count) + u' ' + word;
}

QString CountTexts::Summary(qint64 count, bool unseen, const QString& unseenWord, const QString& one,
                            const QString& many) {
    QString text = QString::number(count);
    if (unseen)
        text += u' ' + unseenWord;
    // Only a count of exactly 1 takes the singular ending; 0 takes the plural one.
    return text + (count == 1 ? one : many);
}
