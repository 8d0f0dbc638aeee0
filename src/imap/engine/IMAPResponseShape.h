#pragma once

#include <QByteArrayView>
#include <QList>

// Which part of a response is data and which is text for a person, which the receive loop must
// know before it reads on. A status response (OK, NO, BAD, BYE, PREAUTH, tagged or untagged)
// carries words after an optional bracketed code, and a continuation request ("+ ...") carries
// text alone: a "{n}" there is text, and reading it as a literal would swallow the server's
// next line. Only a BADCHARSET code may hold literals (its charsets, which may also come as
// quoted strings holding "]"); any other code is an atom and text without "]", and one never
// closed makes the rest of the line text. In any other response a "{n}" ending a line is a
// literal.
class IMAPResponseShape {
public:
    enum class Place {
        Start, // nothing read yet: the next line is a response's first
        Data,  // a response of data: every announcement counts
        Code,  // inside a BADCHARSET code, its "]" not seen yet
        Words, // a status response's words or a continuation's text
    };

    // Where a response stands at the end of a line, from where it stood at the line's start
    // (Start for a first line, else where the line before the literal ended). Reads no byte
    // twice; a line of data is read no further than its key.
    static Place After(QByteArrayView line, Place from);
    // Whether a "{n}" ending a line that leaves the response there announces a literal.
    static bool Announces(Place end) { return end == Place::Data || end == Place::Code; }
    // Where the text of a status response or continuation starts in its whole text (its lines
    // joined, each literal standing as its announcement at literalAt): past the key and a
    // closed code; at the "[" of a code never closed. -1 when the response is data.
    static qsizetype TextAt(QByteArrayView text, const QList<qsizetype>& literalAt = {});
    // Past the key of a status response or the "+" of a continuation, and the blanks after it:
    // where a code would open. -1 when the response is data.
    static qsizetype CodeAt(QByteArrayView text);
    // OK, NO, BAD, BYE or PREAUTH, in any letter case.
    static bool IsStatusKey(QByteArrayView key);

private:
    // Past the status key of a first line and the blanks after it; -1 for any other line.
    static qsizetype AfterStatusKey(QByteArrayView line);
    // Whether the "[" at open starts a BADCHARSET code.
    static bool CarriesLiterals(QByteArrayView text, qsizetype open);
    // The "]" that ends a BADCHARSET code, searched from `from`: the first outside quoted
    // strings. A quoted string ends at a literal's announcement (literalAt) as at a line's end,
    // since it cannot hold a line break. -1 when the code is not closed.
    static qsizetype LiteralCodeEnd(QByteArrayView text, qsizetype from, const QList<qsizetype>& literalAt);
};
