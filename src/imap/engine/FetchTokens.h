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
    struct Token {
        qint32 at;   // first byte of the text; for a list its "("; for a literal its number
        qint32 size; // bytes of the text; 0 for NIL and lists
        qint32 next; // the token after this one and everything inside it
        Kind kind;
    };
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
    // Token 0 is the data list; the children of a list at i run from i + 1 to At(i).next,
    // each child's next leading to its sibling.
    qint32 Size() const { return myCount; }
    const Token& At(qint32 i) const { return myTokens[i]; }
    // A word's or string's text in place; empty for NIL and lists.
    QByteArrayView View(qint32 i) const {
        const Token& t = At(i);
        if (t.kind == Kind::Literal)
            return QByteArrayView(myLiterals[t.at]);
        return QByteArrayView(myText.constData() + t.at, t.size);
    }
    bool IsList(qint32 i) const { return At(i).kind == Kind::List; }
    // Whether a list holds anything.
    bool HasChildren(qint32 i) const { return IsList(i) && At(i).next > i + 1; }
    qint32 ChildCount(qint32 i) const;

private:
    bool Fail() {
        Release();
        return false;
    }
    void Push(const Token& token) {
        if (myCount == myCapacity)
            Grow();
        myTokens[myCount++] = token;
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
