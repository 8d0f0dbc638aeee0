#pragma once

#include "imap/engine/IMAPAtom.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <vector>

class IMAPArena;

// Builds the element tree of one complete response text into its root. The text holds every
// literal only as its announcement; literalAt lists where each announcement's "{" stands and
// literals holds the contents in the same order. A "{" anywhere else is an ordinary byte.
// Iterative, so nesting costs no stack; deeper than IMAPAtom::MaxDepth fails with
// StackOverflowException. Elements are placed in one arena per response.
// From textFrom on (when not -1) the bytes are text for a person: they are only cut at blanks
// into words, as they stand, with no list, section, string or literal in them.
class IMAPTokenizer {
public:
    IMAPTokenizer(const QByteArray& text, const QList<qsizetype>& literalAt,
                  const QList<QByteArray>& literals, qsizetype textFrom = -1);
    ~IMAPTokenizer();
    IMAPTokenizer(const IMAPTokenizer&) = delete;
    IMAPTokenizer& operator=(const IMAPTokenizer&) = delete;

    void Run(IMAPAtom& root);

    static bool IsNil(const char* text, qsizetype size) {
        return size == 3 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'i' && (text[2] | 0x20) == 'l';
    }
    static QByteArray Unescape(const QByteArray& text);
    // Whether unescaping changes the bytes: only a backslash before a backslash or a quote is
    // removed. Flags such as \Seen hold a backslash that stays.
    static bool ChangedByUnescaping(const char* bytes, qsizetype size);

private:
    struct Frame {
        IMAPAtom* atom;
        char terminator;    // ')' list, ']' section, 0 top level
        qsizetype runStart; // current run of the pending word, -1 when none
        qsizetype runEnd;
        QByteArray word; // earlier runs of a word interrupted by a nested element
        bool hasWord;
        qsizetype firstChild; // where this element's children start in children
    };
    // Open elements and the children of all open elements, innermost last: each element gets
    // its list in one piece when it closes, so no list grows element by element. Kept from one
    // response to the next.
    struct Scratch {
        std::vector<Frame> frames;
        std::vector<IMAPAtomPtr> children;
        bool busy = false;
    };
    static Scratch& Shared();

    IMAPAtomPtr Make(IMAPAtom::Kind kind);
    void SetText(IMAPAtom& atom, qsizetype start, qsizetype size);
    void SetWordText(IMAPAtom& atom, Frame& frame);
    void FlushWord(Frame& frame);
    void CloseRun(Frame& frame);
    void Push(IMAPAtom* atom, char terminator);
    void Close();
    void SplitText(qsizetype from);

    IMAPArena* myArena;
    const char* myData;
    qsizetype mySize; // where the data ends: the text's end, or where its words start
    qsizetype myTextSize;
    const QList<qsizetype>& myLiteralAt;
    const QList<QByteArray>& myLiterals;
    std::unique_ptr<Scratch> myOwnScratch;
    Scratch* myScratch;
    std::vector<Frame>& myFrames;
    std::vector<IMAPAtomPtr>& myChildren;
};
