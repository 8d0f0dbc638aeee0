#pragma once

#include "imap/engine/IMAPAtom.h"

#include <QByteArray>
#include <QList>

// Builds the element tree of one complete response text into its root. The text holds every
// literal only as its announcement; literalAt lists where each announcement's "{" stands and
// literals holds the contents in the same order. A "{" anywhere else is an ordinary byte.
// Iterative, so nesting costs no stack; deeper than IMAPAtom::MaxDepth fails with
// StackOverflowException.
class IMAPTokenizer {
public:
    IMAPTokenizer(const QByteArray& text, const QList<qsizetype>& literalAt,
                  const QList<QByteArray>& literals);

    void Run(IMAPAtom& root);

    // Element makers shared with IMAPAtom's word constructor.
    static IMAPAtomPtr MakeWord(const QByteArray& text);
    static QByteArray Unescape(const QByteArray& text);

private:
    struct Frame {
        IMAPAtom* atom;
        char terminator;    // ')' list, ']' section, 0 top level
        qsizetype runStart; // current run of the pending word, -1 when none
        qsizetype runEnd;
        QByteArray word; // earlier runs of a word interrupted by a nested element
        bool hasWord;
    };

    void FlushWord(Frame& frame);
    void CloseRun(Frame& frame);
    QByteArray TakeWord(Frame& frame);
    void Push(IMAPAtom* atom, char terminator);

    const char* myData;
    qsizetype mySize;
    const QList<qsizetype>& myLiteralAt;
    const QList<QByteArray>& myLiterals;
    QList<Frame> myFrames;
};
