#pragma once

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPResponseShape.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <memory>

class IMAPAtom;
using IMAPAtomPtr = std::shared_ptr<IMAPAtom>;

// One element of a server response, and the tokenizer that builds the element tree of a
// whole response from its bytes (literals cut out by the receive loop and handed in by Add).
// Readers take children from the front with Pop. Texts stay bytes; they are decoded late.
class IMAPAtom {
public:
    // What the element stood for in the response; NIL and "" both read as empty text,
    // the kind tells them apart where a reader needs to.
    enum class Kind { Empty, Word, Nil, Quoted, Literal, List, Section, Root };

    // Bounds that keep a hostile server from exhausting memory or the stack; a response past
    // them is refused with a log line.
    static constexpr qint64 MaxLiteralSize = 64LL * 1024 * 1024;
    static constexpr qint64 MaxLineLength = 1LL * 1024 * 1024;
    static constexpr int MaxDepth = 100;
    // All literals of one response together.
    static constexpr qint64 MaxResponseLiteralBytes = 128LL * 1024 * 1024;

    IMAPAtom(); // an empty element; does nothing else
    // isAtom true: a word element (text "NIL" gives the empty text); false: the element is
    // the root of a response and the text is parsed.
    IMAPAtom(const QByteArray& text, bool isAtom);
    virtual ~IMAPAtom();

    IMAPAtom(const IMAPAtom&) = delete;
    IMAPAtom& operator=(const IMAPAtom&) = delete;

    int Count() const;
    IMAPAtomPtr Pop(); // nullptr (and one log line) when no child is left
    void Skip();
    QList<IMAPAtomPtr>& Children(); // the element's own list, not a copy
    IMAPAtomPtr Peek();             // nullptr (and one log line) when no child is left
    virtual QByteArray Text();
    // The element's own text without taking a copy (a word, string or literal; "" for lists and
    // roots). It points into the response and is valid only while this element lives.
    QByteArrayView View() const { return myRaw ? QByteArrayView(myRaw, myRawSize) : QByteArrayView(myText); }
    // Receive loop: while Incomplete(), read exactly Length() bytes (0 for an announced {0}),
    // then the next line without its CR LF, and call Add with both.
    void Add(const QByteArray& literal, const QByteArray& rest);
    bool Incomplete() const; // a literal (possibly empty) and the line after it are awaited
    qint32 Length() const;   // bytes of the literal still awaited; 0 when complete
    // Where the line after the awaited literal starts (Start when none is awaited): whether a
    // "{n}" ending it will announce another literal.
    IMAPResponseShape::Place NextLinePlace() const {
        return myPending && myIncomplete ? myPending->place : IMAPResponseShape::Place::Start;
    }
    QList<QByteArray> Fields();
    void Parse(const QByteArray& line);
    // The response broke a limit (literal size, text length, nesting depth): it was logged, has
    // no children and awaits nothing. The bytes that follow on the stream are no longer in step.
    bool Refused() const { return myRefused; }

    Kind kind() const { return myKind; }

protected:
    // Raised by Parse once a complete response has been tokenized, with its whole text (its
    // lines joined, each literal standing as its announcement) and where the text of a status
    // response or continuation starts in it (-1 for data).
    virtual void ParsingComplete(const QByteArray&, qsizetype) {}
    // A root may keep a complete response text (literals cut out, as the tokenizer takes it)
    // in a form of its own instead of building its elements: true when it did. The elements
    // are then built by BuildDeferred the first time anything asks for them.
    virtual bool ParseDeferred(const QByteArray&, const QList<qsizetype>&, const QList<QByteArray>&) {
        return false;
    }
    virtual void BuildDeferred() {}
    bool Deferred() const { return myDeferred; }

private:
    friend class IMAPTokenizer;

    void ParseText(const QByteArray& text, qsizetype lineStart);
    void Tokenize(const QByteArray& text, qsizetype textAt);
    void Build() const {
        if (myDeferred)
            const_cast<IMAPAtom*>(this)->BuildNow();
    }
    void BuildNow();
    void DropResponse(); // forget everything received; marks the response refused

    // What a root keeps while its response awaits literals.
    struct Pending {
        QList<QByteArray> literals; // in arrival order
        QList<qsizetype> literalAt; // offset of each announcement's "{" in the text
        qint64 literalBytes = 0;
        QByteArray partial;                                               // the response text so far
        IMAPResponseShape::Place place = IMAPResponseShape::Place::Start; // where the text ended
    };

    QByteArray myText;
    // An element text not read yet: it stands as is in the response text, which the element's
    // arena keeps alive; the first Text() makes it an owned copy.
    const char* myRaw = nullptr;
    qsizetype myRawSize = 0;
    QList<IMAPAtomPtr> myAtoms;
    std::unique_ptr<Pending> myPending; // root only, while literals are awaited
    bool myIncomplete = false;
    bool myRefused = false;
    bool myDeferred = false; // the elements are still to be built
    qint32 myLength = 0;
    Kind myKind = Kind::Empty;
};
