#include "imap/engine/FetchTokens.h"

#include "imap/engine/IMAPTokenizer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace {

// What a byte does in a word: 0 belongs to it, 1 ends it, 2 a backslash (the word may need
// unescaping), 3 a NUL (the end of the text, or a byte of the word before it).
constexpr std::array<quint8, 256> classes = [] {
    std::array<quint8, 256> table{};
    for (unsigned char c : {' ', '(', ')', '[', ']', '"'})
        table[c] = 1;
    table['\\'] = 2;
    table[0] = 3;
    return table;
}();

// Token buffers of answers already gone: a listing reads one answer after another, so one or
// two are enough; a few of bounded size are kept.
struct SpareBuffers {
    static constexpr int Capacity = 4;
    static constexpr qint32 Largest = 4096;
    FetchTokens::Token* buffers[Capacity] = {};
    qint32 sizes[Capacity] = {};
    int count = 0;
    ~SpareBuffers() {
        for (int i = 0; i < count; ++i)
            std::free(buffers[i]);
    }
};

SpareBuffers& Spares() {
    thread_local SpareBuffers spares;
    return spares;
}

constexpr qint32 FirstCapacity = 128;
static_assert(std::is_trivially_copyable_v<FetchTokens::Token> && sizeof(FetchTokens::Token) == 8);

} // namespace

FetchTokens::~FetchTokens() {
    Release();
}

void FetchTokens::Release() {
    myCount = 0;
    if (!myTokens)
        return;
    SpareBuffers& spares = Spares();
    if (spares.count < SpareBuffers::Capacity && myCapacity <= SpareBuffers::Largest) {
        spares.buffers[spares.count] = myTokens;
        spares.sizes[spares.count] = myCapacity;
        ++spares.count;
    } else {
        std::free(myTokens);
    }
    myTokens = nullptr;
    myCapacity = 0;
}

void FetchTokens::Clear() {
    myText = QByteArray();
    myLiteralAt.clear();
    myLiterals.clear();
    Release();
    myNumber = 0;
}

void FetchTokens::Grow() {
    if (!myTokens) {
        SpareBuffers& spares = Spares();
        if (spares.count > 0) {
            --spares.count;
            myTokens = spares.buffers[spares.count];
            myCapacity = spares.sizes[spares.count];
            return;
        }
    }
    // Tokens are plain bytes: realloc can grow a large buffer in place (a remap, no copy and no
    // second buffer beside the first).
    const qint32 capacity = myTokens ? myCapacity * 2 : FirstCapacity;
    void* bigger = std::realloc(myTokens, std::size_t(capacity) * sizeof(Token));
    if (!bigger)
        throw std::bad_alloc();
    myTokens = static_cast<Token*>(bigger);
    myCapacity = capacity;
}

qint32 FetchTokens::ChildCount(qint32 i) const {
    qint32 count = 0;
    if (IsList(i))
        for (qint32 c = i + 1; c < Next(i); c = Next(c))
            ++count;
    return count;
}

bool FetchTokens::Read(const QByteArray& text, const QList<qsizetype>& literalAt,
                       const QList<QByteArray>& literals) {
    myCount = 0;
    const qsizetype n = text.size();
    if (n >= MaxText || n < 12 || literalAt.size() != literals.size())
        return false;
    // The byte after the text must be readable: a text that only borrows its bytes is copied.
    QByteArray own = text;
    if (!own.data_ptr().isMutable())
        own = QByteArray(text.constData(), n);
    const char* d = own.constData();
    if (d[0] != '*' || d[1] != ' ')
        return false;

    // The message number: at most 10 digits, within the range the tree path accepts.
    qsizetype i = 2;
    quint64 number = 0;
    while (i < 12 && d[i] >= '0' && d[i] <= '9')
        number = number * 10 + quint64(d[i++] - '0');
    if (i == 2 || d[i] != ' ' || number > quint64(std::numeric_limits<qint32>::max()))
        return false;
    static constexpr char key[] = " FETCH (";
    constexpr qsizetype keySize = sizeof key - 1;
    if (n - i < keySize + 1 || std::memcmp(d + i, key, keySize) != 0)
        return false;
    i += keySize - 1; // at the "(" of the data list

    qsizetype nextSlash = 0; // the next backslash from where it was last looked for
    qsizetype nextIndex = 0; // of the next literal
    qsizetype nextLiteral = literalAt.isEmpty() ? n : literalAt.first();
    // Open lists, innermost last; a response that passes MaxDepth goes to the tree.
    qint32 open[MaxDepth];
    int depth = 0;
    for (;;) {
        // A token starts at i.
        const char c = d[i];
        if (c == '(') {
            if (depth == MaxDepth)
                return Fail();
            open[depth++] = myCount;
            Push(qint32(i), 0, Kind::List);
            ++i;
            if (d[i] != ')')
                continue; // its first child
        } else if (i == nextLiteral) {
            // "{" digits "}": the content was received apart.
            const void* brace = std::memchr(d + i, '}', size_t(n - i));
            if (!brace)
                return Fail();
            Push(qint32(nextIndex), 0, Kind::Literal);
            ++nextIndex;
            nextLiteral = nextIndex < literalAt.size() ? literalAt.at(nextIndex) : n;
            i = static_cast<const char*>(brace) - d + 1;
        } else if (c == '"') {
            const void* quote = std::memchr(d + i + 1, '"', size_t(n - i - 1));
            if (!quote)
                return Fail();
            const qsizetype close = static_cast<const char*>(quote) - d;
            // An escape needs unescaping and moves the closing quote; a string that runs into
            // a literal ends there: the tree reads those. Backslashes are few and early (in
            // flags), so the next one is searched for only once the last one found is passed.
            if (nextSlash <= i) {
                const void* slash = std::memchr(d + i + 1, '\\', size_t(n - i - 1));
                nextSlash = slash ? static_cast<const char*>(slash) - d : n;
            }
            if (close > nextLiteral || nextSlash < close)
                return Fail();
            Push(qint32(i + 1), close - i - 1, Kind::Quoted);
            i = close + 1;
        } else {
            if (classes[static_cast<unsigned char>(c)] == 1 || i >= n)
                return Fail(); // a second blank, a blank before ")", a bracket, the end
            qsizetype j = i + 1;
            bool slash = c == '\\';
            for (;; ++j) {
                const quint8 k = classes[static_cast<unsigned char>(d[j])];
                if (k == 0)
                    continue;
                if (k == 2)
                    slash = true;
                else if (k == 1 || j >= n)
                    break;
            }
            if (j > nextLiteral || (slash && IMAPTokenizer::ChangedByUnescaping(d + i, j - i)))
                return Fail();
            if (IMAPTokenizer::IsNil(d + i, j - i))
                Push(qint32(i), 0, Kind::Nil);
            else
                Push(qint32(i), j - i, Kind::Word);
            i = j;
        }
        // After a token: lists that end here, then a blank, or after a list a list at once,
        // "(...)(...)", as address lists come.
        if (d[i] == ')') {
            do {
                myTokens[open[--depth]].at = myCount;
                ++i;
                if (depth == 0) {
                    // The data list ends the response; every literal must have been placed.
                    if (i != n || nextIndex != literals.size())
                        return Fail();
                    myText = own;
                    myLiteralAt = literalAt;
                    myLiterals = literals;
                    myNumber = qint32(number);
                    return true;
                }
            } while (d[i] == ')');
            if (d[i] == '(')
                continue;
        }
        if (d[i] != ' ' || i >= n)
            return Fail();
        ++i;
    }
}
