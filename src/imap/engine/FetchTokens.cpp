#include "imap/engine/FetchTokens.h"

#include "imap/engine/IMAPTokenizer.h"

#include <array>
#include <cstring>
#include <limits>

namespace {

// Bytes that end a word; any of them but the blank and ")" right after a word is unusual.
constexpr std::array<bool, 256> stops = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '(', ')', '[', ']', '"'})
        table[c] = true;
    return table;
}();

} // namespace

void FetchTokens::Clear() {
    myText = QByteArray();
    myLiteralAt.clear();
    myLiterals.clear();
    myTokens.clear();
    myNumber = 0;
}

qint32 FetchTokens::ChildCount(qint32 i) const {
    qint32 count = 0;
    if (IsList(i))
        for (qint32 c = i + 1; c < At(i).next; c = At(c).next)
            ++count;
    return count;
}

bool FetchTokens::Read(const QByteArray& text, const QList<qsizetype>& literalAt,
                       const QList<QByteArray>& literals) {
    myTokens.clear();
    const char* d = text.constData();
    const qsizetype n = text.size();
    if (n > std::numeric_limits<qint32>::max() || n < 12 || d[0] != '*' || d[1] != ' ')
        return false;

    // The message number: at most 10 digits, within the range the tree path accepts.
    qsizetype i = 2;
    quint64 number = 0;
    while (i < n && i < 12 && d[i] >= '0' && d[i] <= '9')
        number = number * 10 + quint64(d[i++] - '0');
    if (i == 2 || i >= n || d[i] != ' ' || number > quint64(std::numeric_limits<qint32>::max()))
        return false;
    static constexpr char key[] = " FETCH (";
    constexpr qsizetype keySize = sizeof key - 1;
    if (n - i < keySize + 1 || std::memcmp(d + i, key, keySize) != 0)
        return false;
    i += keySize - 1; // at the "("

    // Open lists, innermost last; a response that passes MaxDepth goes to the tree.
    qint32 open[MaxDepth];
    int depth = 0;
    qsizetype nextIndex = 0; // of the next literal
    qsizetype nextLiteral = literalAt.isEmpty() ? n : literalAt.first();
    if (literalAt.size() != literals.size())
        return Fail();
    bool afterToken = false; // a token just ended: only a blank or ")" may follow
    bool afterOpen = false;  // a list just opened: ")" may close it empty
    bool afterClose = false; // a list just closed: "(" may open the next one
    while (i < n) {
        const char c = d[i];
        if (afterToken) {
            if (c == ' ') {
                afterToken = false;
                ++i;
                continue;
            }
            // Lists may follow a list without a blank, "(...)(...)", as address lists do.
            if (c != ')' && !(c == '(' && afterClose))
                return Fail();
        }
        if (c == ')') {
            if (!afterToken && !afterOpen)
                return Fail(); // a blank before ")"
            myTokens[open[--depth]].next = qint32(myTokens.size());
            ++i;
            afterToken = true;
            afterClose = true;
            afterOpen = false;
            if (depth == 0)
                break; // the data list ends the response
            continue;
        }
        afterOpen = false;
        afterClose = false;
        if (c == '(') {
            if (depth == MaxDepth)
                return Fail();
            open[depth++] = qint32(myTokens.size());
            myTokens.push_back(Token{qint32(i), 0, 0, Kind::List});
            afterOpen = true;
            afterToken = false;
            ++i;
            continue;
        }
        if (depth == 0)
            return Fail();
        if (i == nextLiteral) {
            // "{" digits "}": the content was received apart.
            const void* brace = std::memchr(d + i, '}', size_t(n - i));
            if (!brace)
                return Fail();
            myTokens.push_back(Token{qint32(nextIndex), 0, qint32(myTokens.size() + 1), Kind::Literal});
            ++nextIndex;
            nextLiteral = nextIndex < literalAt.size() ? literalAt.at(nextIndex) : n;
            i = static_cast<const char*>(brace) - d + 1;
            afterToken = true;
            continue;
        }
        if (c == '"') {
            const void* quote = std::memchr(d + i + 1, '"', size_t(n - i - 1));
            if (!quote)
                return Fail();
            const qsizetype close = static_cast<const char*>(quote) - d;
            if (close > nextLiteral)
                return Fail(); // a string the tree ends at a literal
            // An escape needs unescaping and moves the closing quote: the tree reads it.
            if (std::memchr(d + i + 1, '\\', size_t(close - i - 1)))
                return Fail();
            myTokens.push_back(
                Token{qint32(i + 1), qint32(close - i - 1), qint32(myTokens.size() + 1), Kind::Quoted});
            i = close + 1;
            afterToken = true;
            continue;
        }
        if (stops[static_cast<unsigned char>(c)])
            return Fail(); // a second blank, or a bracket
        qsizetype j = i + 1;
        while (j < n && !stops[static_cast<unsigned char>(d[j])])
            ++j;
        if ((j < n && d[j] != ' ' && d[j] != ')') || j > nextLiteral)
            return Fail(); // a word run into a list, string, bracket or literal
        if (IMAPTokenizer::ChangedByUnescaping(d + i, j - i))
            return Fail();
        const bool nil = IMAPTokenizer::IsNil(d + i, j - i);
        myTokens.push_back(Token{qint32(i), nil ? 0 : qint32(j - i), qint32(myTokens.size() + 1),
                                 nil ? Kind::Nil : Kind::Word});
        i = j;
        afterToken = true;
    }
    if (depth != 0 || i != n || myTokens.isEmpty() || nextIndex != literals.size())
        return Fail();
    myText = text;
    myLiteralAt = literalAt;
    myLiterals = literals;
    myNumber = qint32(number);
    return true;
}
