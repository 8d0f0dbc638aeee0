// Encoded-word header decoding (RFC 2047) for the kit's IMAPModule.
#include "imap/engine/IMAPModule.h"

#include <QStringDecoder>
#include <QUtf8StringView>
#include <cstring>
#include <string_view>

namespace {

// Each round decodes every encoded word once; later rounds only serve words that decoding
// itself produced, so a few are plenty and a hostile header cannot keep the loop busy.
constexpr int MaxRounds = 8;

// One encoded word, "=?" charset "?" B or Q "?" text "?=", found from a "=?" on: the
// charset runs to the next "?" and the text to the next "?", so there is one way to read it.
struct Word {
    qsizetype start = -1;
    qsizetype end = -1;
    QStringView charset;
    QChar letter;
    QStringView text;
};

bool wordAt(QStringView text, qsizetype start, Word& word) {
    const qsizetype charsetEnd = text.indexOf(u'?', start + 2);
    if (charsetEnd < 0 || charsetEnd == start + 2 || charsetEnd + 2 >= text.size())
        return false;
    const QChar letter = text.at(charsetEnd + 1);
    if (!(letter == u'B' || letter == u'b' || letter == u'Q' || letter == u'q') ||
        text.at(charsetEnd + 2) != u'?')
        return false;
    const qsizetype textEnd = text.indexOf(u'?', charsetEnd + 3);
    if (textEnd < 0 || textEnd + 1 >= text.size() || text.at(textEnd + 1) != u'=')
        return false;
    word.start = start;
    word.end = textEnd + 2;
    word.charset = text.mid(start + 2, charsetEnd - start - 2);
    word.letter = letter;
    word.text = text.mid(charsetEnd + 3, textEnd - charsetEnd - 3);
    return true;
}

// Where the next "=?" starts, or -1. Found by its "=", which a search for one character finds fast.
qsizetype openerAt(QStringView text, qsizetype from) {
    for (qsizetype at = text.indexOf(u'=', from); at >= 0 && at + 1 < text.size();
         at = text.indexOf(u'=', at + 1))
        if (text.at(at + 1) == u'?')
            return at;
    return -1;
}

// The leftmost encoded word at or after from.
bool nextWord(QStringView text, qsizetype from, Word& word) {
    for (qsizetype at = openerAt(text, from); at >= 0; at = openerAt(text, at + 1))
        if (wordAt(text, at, word))
            return true;
    return false;
}

QString bytesToText(const QByteArray& bytes) {
    if (QUtf8StringView(bytes).isValidUtf8())
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "_" is a blank; "=XX" is a byte; anything else (a stray "=") stays as it is. Read straight
// from the header text (a character beyond Latin-1 counts as "?").
QByteArray decodeQ(QStringView text) {
    const auto at = [&](qsizetype i) {
        const char16_t u = text.at(i).unicode();
        return u < 256 ? char(u) : '?';
    };
    QByteArray out(text.size(), Qt::Uninitialized);
    char* to = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = at(i);
        if (c == '_') {
            *to++ = ' ';
        } else if (c == '=' && i + 2 < text.size() && hexValue(at(i + 1)) >= 0 && hexValue(at(i + 2)) >= 0) {
            *to++ = char(hexValue(at(i + 1)) * 16 + hexValue(at(i + 2)));
            i += 2;
        } else {
            *to++ = c;
        }
    }
    out.truncate(to - out.constData());
    return out;
}

bool isBase64(QChar letter) {
    return letter == u'b' || letter == u'B';
}

// The name of a word's charset without its "*language" suffix (RFC 2231), which names a
// language and does not change the bytes.
QStringView charsetName(QStringView charset) {
    const qsizetype star = charset.indexOf(u'*');
    return star < 0 ? charset : charset.left(star);
}

// Whether two words carry their bytes the same way: same charset and same encoding letter.
bool sameEncoding(const Word& a, const Word& b) {
    return isBase64(a.letter) == isBase64(b.letter) &&
           charsetName(a.charset).compare(charsetName(b.charset), Qt::CaseInsensitive) == 0;
}

QByteArray wordBytes(QChar letter, QStringView encoded) {
    return isBase64(letter) ? QByteArray::fromBase64(encoded.toLatin1()) : decodeQ(encoded);
}

// The decoder of the charset named last, kept: headers name few charsets, mostly one again and
// again. Each use starts it afresh, so nothing of one text carries over into the next.
struct LastDecoder {
    QString charset; // as named in the header
    QStringDecoder decoder;

    QStringDecoder& For(QStringView name) {
        if (charset.isNull() || name != charset) {
            decoder = QStringDecoder(IMAPModule::FormatCharset(name.toLatin1()).constData());
            charset = name.toString();
        } else {
            decoder.resetState();
        }
        return decoder;
    }
};

QString bytesInCharset(QStringView charset, const QByteArray& bytes) {
    thread_local LastDecoder last;
    QStringDecoder& decoder = last.For(charsetName(charset));
    if (!decoder.isValid())
        return bytesToText(bytes); // a charset we do not know: UTF-8 when it reads as such
    return decoder.decode(bytes);
}

// Removes whitespace that stands only between two encoded words.
QString joinAdjacent(const QString& text) {
    QString out; // reserved at the first gap removed: most texts have none
    qsizetype copied = 0;
    qsizetype previousEnd = -1;
    Word word;
    for (qsizetype from = 0; nextWord(text, from, word); from = word.end) {
        if (previousEnd >= 0 && word.start > previousEnd) {
            bool blank = true;
            for (qsizetype i = previousEnd; i < word.start && blank; ++i)
                blank = text.at(i).isSpace();
            if (blank) {
                if (copied == 0)
                    out.reserve(text.size());
                out += QStringView(text).mid(copied, previousEnd - copied);
                copied = word.start;
            }
        }
        previousEnd = word.end;
    }
    if (copied == 0)
        return text; // nothing removed: the text itself, shared
    out += QStringView(text).mid(copied);
    return out;
}

// Decodes every encoded word from left to right, each by its own bytes (so two words that
// differ only in letter case are decoded each by its own). Adjacent words in the same charset
// and encoding are decoded together, as one run of bytes: mailers split a text between words
// anywhere, even inside a character. Returns false when no word was found.
bool decodeRound(QString& text) {
    QString out;
    qsizetype copied = 0;
    bool found = false;
    Word word;
    Word run; // the first word of the run whose bytes are gathered
    QByteArray runBytes;
    for (qsizetype from = 0; nextWord(text, from, word); from = word.end) {
        if (!found)
            out.reserve(text.size());
        QByteArray bytes = wordBytes(word.letter, word.text);
        if (found && word.start == copied && sameEncoding(run, word)) {
            runBytes += bytes;
        } else {
            if (found)
                out += bytesInCharset(run.charset, runBytes);
            out += QStringView(text).mid(copied, word.start - copied);
            run = word;
            runBytes = std::move(bytes);
        }
        found = true;
        copied = word.end;
    }
    if (!found)
        return false;
    out += bytesInCharset(run.charset, runBytes);
    out += QStringView(text).mid(copied);
    text = std::move(out);
    return true;
}

// Whether the text holds "=?", where every encoded word starts.
bool mayHoldWords(const QByteArray& text) {
    const char* at = text.constData();
    const char* end = at + text.size();
    while (end - at >= 2) {
        at = static_cast<const char*>(std::memchr(at, '=', size_t(end - at - 1)));
        if (!at)
            return false;
        if (at[1] == '?')
            return true;
        ++at;
    }
    return false;
}

bool isAscii(const QByteArray& text) {
    uchar all = 0; // no stop at the first 8-bit byte: the compiler tests many bytes at once
    for (const char c : text)
        all |= uchar(c);
    return all < 0x80;
}

struct Alias {
    std::string_view names[6]; // lengths known up front: most names are passed over by length
    const char* target;
};

// Left: names seen in headers; right: the name our text decoders know the charset by.
const Alias aliases[] = {
    {{"UTF7", "UNICODE-1-1-UTF-7", "csUnicode11UTF7", "UNICODE-2-0-UTF-7"}, "UTF-7"},
    {{"UTF-7O", "UTF7O", "UTF-7-O"}, "UTF-7"},
    {{"GSM_0338", "GSM_DEFAULT", "GSM7", "GSM-7BIT"}, "gsm-03.38"},
    {{"csISO88598I", "ISO-8859-8-I", "ISO_8859-8-I", "csISO88598E", "ISO-8859-8-E", "ISO_8859-8-E"},
     "ISO-8859-8"},
    {{"csISO88596I", "ISO-8859-6-I", "ISO_8859-6-I", "csISO88596E", "ISO-8859-6-E", "ISO_8859-6-E"},
     "ISO-8859-6"},
    {{"KOI8-RU"}, "KOI8-U"},
};

} // namespace

QString IMAPModule::DecodeHeader(const QByteArray& text) {
    QString decoded;
    bool done = false;
    Guard("IMAPModule.DecodeHeader", [&] {
        if (!mayHoldWords(text)) {
            // ASCII, the most common text, reads the same as UTF-8 and as Latin-1.
            decoded = isAscii(text) ? QString::fromLatin1(text) : bytesToText(text);
        } else {
            decoded = joinAdjacent(bytesToText(text));
            for (int round = 0; round < MaxRounds && decodeRound(decoded); ++round) {
            }
        }
        done = true;
    });
    return done ? decoded : bytesToText(text);
}

bool IMAPModule::DecodesToItself(QByteArrayView text) {
    uchar all = 0;
    for (const char c : text)
        all |= uchar(c);
    if (all >= 0x80)
        return false;
    const char* const end = text.data() + text.size();
    for (const char* at = text.data(); at != end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '=', size_t(end - at)));
        if (!at || at + 1 == end)
            return true;
        if (at[1] == '?')
            return false;
    }
    return true;
}

QByteArray IMAPModule::FormatCharset(const QByteArray& charset) {
    return Guard("IMAPModule.FormatCharset", [&] {
        for (const Alias& alias : aliases)
            for (const std::string_view name : alias.names)
                if (!name.empty() && charset.size() == qsizetype(name.size()) &&
                    charset.compare(QByteArrayView(name.data(), qsizetype(name.size())),
                                    Qt::CaseInsensitive) == 0)
                    return QByteArray(alias.target);
        return charset;
    });
}
