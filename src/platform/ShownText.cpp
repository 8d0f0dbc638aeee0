#include "platform/ShownText.h"

#include <QTextBoundaryFinder>

namespace {

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Embeddings, overrides and isolates: they would reorder the text around them.
bool IsBidiControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString ShownText::Of(const QString& text, int limit) {
    if (text.isEmpty() || limit < 1)
        return QString();
    // A grapheme cluster can be long (a letter with many marks): the code units read are
    // bounded too, so a huge text costs no more than a short one.
    const qsizetype budget = static_cast<qsizetype>(limit) * 4;
    QString clean;
    clean.reserve(qMin(text.size(), budget + 2));
    qsizetype i = 0;
    while (i < text.size() && clean.size() <= budget) {
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        } else if (QChar::isSurrogate(c)) {
            c = QChar::ReplacementCharacter; // half a pair shows as the replacement mark
        }
        i += width;
        if (IsBidiControl(c))
            continue;
        if (IsControl(c)) {
            clean.append(u' ');
        } else if (width == 2) {
            clean.append(text.at(i - 2));
            clean.append(text.at(i - 1));
        } else {
            clean.append(QChar(c));
        }
    }
    const bool readAll = i >= text.size();

    // Where the limit falls: after `limit` clusters, or at the budget, whichever comes first.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, clean);
    qsizetype cut = -1;
    qsizetype beforeLast = 0; // the end of the cluster before the one at the limit
    int count = 0;
    for (qsizetype at = clusters.toNextBoundary(); at > 0; at = clusters.toNextBoundary()) {
        if (++count > limit || at > budget) {
            // One cluster alone over the budget is cut inside rather than shown as nothing.
            cut = beforeLast > 0 ? beforeLast : budget;
            break;
        }
        if (count < limit)
            beforeLast = at;
    }
    if (cut < 0 && !readAll)
        cut = beforeLast > 0 ? beforeLast : budget;
    if (cut >= 0) {
        // Never inside a surrogate pair, even when one cluster alone was over the budget.
        if (cut > 0 && clean.at(cut - 1).isHighSurrogate())
            --cut;
        clean.truncate(cut);
        clean.append(Ellipsis);
    }
    if (clean.isEmpty())
        return QString();
    return FirstStrongIsolate + clean + PopDirectionalIsolate;
}

QString ShownText::MenuTitle(const QString& text) {
    QString title = text;
    title.replace(u'&', QLatin1String("&&"));
    title.replace(u'\t', u' ');
    return title;
}

QString ShownText::Plain(const QString& shown) {
    if (shown.size() >= 2 && shown.front() == FirstStrongIsolate && shown.back() == PopDirectionalIsolate)
        return shown.mid(1, shown.size() - 2);
    return shown;
}
