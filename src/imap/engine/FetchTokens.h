#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The common untagged FETCH answer, "* n FETCH (...)", read in one pass into a flat array of
// tokens over the answer's bytes, without element objects. Only the plain form is taken:
// tokens parted by single blanks (lists may follow lists without one), strings without
// backslashes, no bracketed sections, nesting within MaxDepth, nothing after the data list.
// Anything else is refused and goes to the element tree, so both ways give the same elements
// and the same log lines. Literals come as the receive loop hands them to the tree.
class FetchTokens {
public:
    enum class Kind : quint8 { Word, Nil, Quoted, Literal, List };
    // Eight bytes a token: an answer of many small items (an envelope of thousands of
    // addresses) costs about as much in tokens as in text, not several times more.
    struct Token {
        // A word's or string's first byte; a literal's number; for a list the token after it
        // and everything inside it (a token that is no list is followed by the next one).
        qint32 at;
        quint32 sizeKind; // bytes of the text (0 for NIL, lists and literals) << 3 | kind
    };
    // The longest text the flat form takes; a longer one goes to the element tree.
    static constexpr qsizetype MaxText = qsizetype(1) << 28;
    static constexpr int MaxDepth = 24;

    FetchTokens() = default;
    ~FetchTokens();
    FetchTokens(const FetchTokens&) = delete;
    FetchTokens& operator=(const FetchTokens&) = delete;

    // Reads a whole response text; false (and nothing kept) when it is not a plain FETCH answer.
    // literalAt: where each literal's announcement "{" stands in the text; literals: their
    // contents, in the same order.
    bool Read(const QByteArray& text, const QList<qsizetype>& literalAt = {},
              const QList<QByteArray>& literals = {});
    void Clear();
    bool IsEmpty() const { return myCount == 0; }

    qint32 Number() const { return myNumber; }
    const QByteArray& Bytes() const { return myText; }
    const QList<qsizetype>& LiteralAt() const { return myLiteralAt; }
    const QList<QByteArray>& Literals() const { return myLiterals; }
    // Token 0 is the data list; the children of a list at i run from i + 1 to Next(i), each
    // child's Next leading to its sibling.
    qint32 Size() const { return myCount; }
    Kind KindOf(qint32 i) const { return Kind(myTokens[i].sizeKind & 7); }
    qint32 Next(qint32 i) const { return KindOf(i) == Kind::List ? myTokens[i].at : i + 1; }
    // The number of a literal token, an index into Literals().
    qint32 LiteralIndex(qint32 i) const { return myTokens[i].at; }
    // A word's or string's text in place; empty for NIL and lists.
    QByteArrayView View(qint32 i) const {
        const Token& t = myTokens[i];
        switch (Kind(t.sizeKind & 7)) {
        case Kind::Literal:
            return QByteArrayView(myLiterals[t.at]);
        case Kind::Word:
        case Kind::Quoted:
            return QByteArrayView(myText.constData() + t.at, qsizetype(t.sizeKind >> 3));
        default:
            return {};
        }
    }
    bool IsList(qint32 i) const { return KindOf(i) == Kind::List; }
    // Whether a list holds anything.
    bool HasChildren(qint32 i) const { return IsList(i) && Next(i) > i + 1; }
    qint32 ChildCount(qint32 i) const;

private:
    bool Fail() {
        Release();
        return false;
    }
    void Push(qint32 at, qsizetype size, Kind kind) {
        if (myCount == myCapacity)
            Grow();
        myTokens[myCount++] = Token{at, quint32(size) << 3 | quint32(kind)};
    }
    void Grow();
    void Release(); // gives the token buffer back for the next answer

    QByteArray myText;
    QList<qsizetype> myLiteralAt;
    QList<QByteArray> myLiterals;
    // Taken from the buffers of answers already gone, so a listing allocates none per answer.
    Token* myTokens = nullptr;
    qint32 myCount = 0;
    qint32 myCapacity = 0;
    qint32 myNumber = 0;
};
