#include "plist/PlistEncoding.h"

#include <QStringDecoder>

namespace {
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
// An XML declaration is short; a longer search would only cost time on a damaged file.
constexpr qsizetype kDeclarationLimit = 1024;

// Saves write no byte-order mark; dropping every leading one (not only the first, as a decoder
// does) keeps a load and a save stable.
void DropByteOrderMarks(QByteArray& utf8) {
    qsizetype marks = 0;
    while (utf8.mid(marks, kBom.size()) == kBom)
        marks += kBom.size();
    utf8.remove(0, marks);
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Where the encoding name stands in the declaration that starts text: its first character and
// length, or -1 when there is no declaration or it names no encoding.
template <typename Text> std::pair<qsizetype, qsizetype> encodingName(const Text& text) {
    qsizetype start = 0;
    if (text.size() >= 1 && text.at(0) == QChar(0xFEFF))
        start = 1;
    const auto at = [&](qsizetype i) { return char16_t(i < text.size() ? text.at(i).unicode() : 0); };
    static const QString open = QStringLiteral("<?xml");
    for (qsizetype i = 0; i < open.size(); ++i) {
        if (at(start + i) != open.at(i).unicode())
            return {-1, 0};
    }
    // The declaration holds no ">" but the one of its closing "?>": it ends at the first ">",
    // so the search never reaches into the lines after it.
    const qsizetype limit = qMin(text.size(), kDeclarationLimit);
    qsizetype end = start + open.size();
    while (end < limit && at(end) != u'>')
        ++end;
    if (end >= limit || at(end - 1) != u'?')
        return {-1, 0};
    --end; // the "?"
    static const QString word = QStringLiteral("encoding");
    for (qsizetype i = start + open.size(); i + word.size() < end; ++i) {
        bool match = true;
        for (qsizetype j = 0; j < word.size() && match; ++j)
            match = at(i + j) == word.at(j).unicode();
        if (!match)
            continue;
        qsizetype k = i + word.size();
        while (isBlank(at(k)))
            ++k;
        if (at(k) != u'=')
            return {-1, 0};
        ++k;
        while (isBlank(at(k)))
            ++k;
        const char16_t quote = at(k);
        if (quote != u'"' && quote != u'\'')
            return {-1, 0};
        const qsizetype first = ++k;
        while (k < end && at(k) != quote)
            ++k;
        if (k >= end)
            return {-1, 0};
        return {first, k - first};
    }
    return {-1, 0};
}

bool isUtf8Name(const QByteArray& name) {
    const QByteArray n = name.toLower();
    return n == "utf-8" || n == "utf8";
}
} // namespace

bool PlistEncoding::IsEncodingName(const QByteArray& name) {
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

QByteArray PlistEncoding::Declared(const QByteArray& bytes) {
    // The declaration is ASCII in every encoding the store can read; Latin-1 keeps bytes as they are.
    const QByteArray head =
        bytes.startsWith(kBom) ? bytes.mid(kBom.size(), kDeclarationLimit) : bytes.left(kDeclarationLimit);
    const QString text = QString::fromLatin1(head);
    const auto [first, length] = encodingName(text);
    if (first < 0)
        return QByteArray();
    return head.mid(first, length).trimmed();
}

bool PlistEncoding::ToUtf8(const QByteArray& bytes, QByteArray& utf8, QString& why) {
    QByteArray input = bytes;
    DropByteOrderMarks(input);
    // Behind the marks a binary list's signature would be saved first on a line and read back
    // as a binary file: such a file is neither form.
    if (input.size() != bytes.size() && input.startsWith("bplist")) {
        why = QStringLiteral("it is neither a text nor a binary property list");
        return false;
    }
    const QByteArray name = Declared(input);
    if (name.isEmpty() || isUtf8Name(name)) {
        QStringDecoder check(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = check.decode(input); // the decoding runs when it is made a text
        if (check.hasError()) {
            why = QStringLiteral("its bytes are not valid UTF-8");
            return false;
        }
        utf8 = input;
        return true;
    }
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!IsEncodingName(name) || !decoder.isValid()) {
        why = QStringLiteral("it names an unknown encoding");
        return false;
    }
    QString text = decoder.decode(input);
    if (decoder.hasError()) {
        why = QStringLiteral("its bytes are not valid in the encoding it names");
        return false;
    }
    const auto [first, length] = encodingName(text);
    if (first < 0) {
        why = QStringLiteral("it does not read as the encoding it names");
        return false;
    }
    text.replace(first, length, QStringLiteral("UTF-8"));
    utf8 = text.toUtf8();
    DropByteOrderMarks(utf8);
    return true;
}
