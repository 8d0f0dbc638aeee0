#pragma once

#include <QByteArrayView>

// Whether a "{n}" at the end of a response line announces a literal, which the receive loop
// must know before it reads on. A status response (OK, NO, BAD, BYE, PREAUTH, tagged or
// untagged) carries words for a person after an optional bracketed code, and a continuation
// request ("+ ...") carries text alone: a "{n}" there is text, and reading it as a literal
// would swallow the server's next line. Inside the code's brackets it announces a literal
// (BADCHARSET may send its charsets as literals); in any other response it does too.
class IMAPResponseShape {
public:
    enum class Place {
        Start, // nothing read yet: the next line is a response's first
        Data,  // a response of data: every announcement counts
        Code,  // inside a status response's code, its "]" not seen yet
        Words, // a status response's words or a continuation's text
    };

    // Where a response stands at the end of a line, from where it stood at the line's start
    // (Start for a first line, else where the line before the literal ended). Reads no byte
    // twice; a line of data is read no further than its key.
    static Place After(QByteArrayView line, Place from);
    // Whether a "{n}" ending a line that leaves the response there announces a literal.
    static bool Announces(Place end) { return end == Place::Data || end == Place::Code; }
    // Where the words of a status response start in its whole text (its lines joined, literals
    // cut out): past the key and a closed code; at the "[" of a code never closed. -1 when the
    // text is no status response.
    static qsizetype WordsAt(QByteArrayView text);
    // OK, NO, BAD, BYE or PREAUTH, in any letter case.
    static bool IsStatusKey(QByteArrayView key);

private:
    // Past the status key of a first line and the blanks after it; -1 for any other line.
    static qsizetype AfterStatusKey(QByteArrayView line);
};
