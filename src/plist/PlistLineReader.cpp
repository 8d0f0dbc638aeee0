/*
 * Splits the bytes of a property-list file into lines and, for the body, into fields, keeping the
 * state that runs from one line to the next: the read position, the fields of the current line not
 * yet handed out, the break before the current line, and whether a comment or CDATA section is
 * still open. ReadLine and NextField draw from the same position, so header lines taken with
 * ReadLine are never seen again as fields, and their comments are kept verbatim. nextRawLine
 * records each line's own end for the line after it; cleanLine and the cutting at ">" then turn a
 * body line into fields.
 */
#include "plist/PlistLineReader.h"

#include <QStringDecoder>

namespace {
const QString kCommentOpen = QStringLiteral("<!--");
const QString kCommentClose = QStringLiteral("-->");
const QString kCdataOpen = QStringLiteral("<![CDATA[");
const QString kCdataClose = QStringLiteral("]]>");

// "&" is replaced first, so the "&" of an "&lt;" or "&gt;" added after it is not escaped again:
// "a<b" gives "a&lt;b", not "a&amp;lt;b".
QString escapeText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}
} // namespace

PlistLineReader::PlistLineReader(const QByteArray& bytes, LineEnds lineEnds)
    : myBytes(bytes), myLineEnds(lineEnds) {}

bool PlistLineReader::AtEnd() const {
    // Both must be used up: a last line that still holds fields keeps AtEnd false after its bytes
    // are consumed.
    return myFieldPos >= myFields.size() && myPos >= myBytes.size();
}

bool PlistLineReader::nextRawLine(QByteArray& line) {
    if (myPos >= myBytes.size())
        return false;
    qsizetype end = myPos;
    while (end < myBytes.size() && myBytes.at(end) != '\n' && myBytes.at(end) != '\r')
        ++end;
    line = myBytes.mid(myPos, end - myPos);
    // The end recorded by the previous call is the break in front of this line and becomes
    // myBreak; this line's own end is stored for the next call, so the first line has an empty
    // break.
    myBreak = myNextBreak;
    myNextBreak.clear();
    // A final line end moves myPos to the end of the bytes, so a text that ends in a break gives
    // no extra empty line after it.
    if (end < myBytes.size()) {
        // CR LF is one line end and both bytes are stepped over, so no empty line appears between
        // them: "a\r\nb" gives "a", then "b" with break "\r\n".
        if (myBytes.at(end) == '\r' && end + 1 < myBytes.size() && myBytes.at(end + 1) == '\n') {
            myNextBreak = QStringLiteral("\r\n");
            ++end;
        } else {
            myNextBreak = QChar::fromLatin1(myBytes.at(end));
        }
        ++end;
        if (myLineEnds == LineEnds::Xml)
            myNextBreak = QStringLiteral("\n");
    }
    myPos = end;
    return true;
}

namespace {
// A byte-order mark inside the text is kept as a character: dropping one at the start of every
// line (as the plain conversion does) would change the file at each load and save.
QString decodeLine(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}
} // namespace

QString PlistLineReader::ReadLine() {
    QByteArray line;
    if (!nextRawLine(line))
        return QString();
    return decodeLine(line);
}

// Takes comments out and turns CDATA into escaped text; both may run over several lines.
QString PlistLineReader::cleanLine(const QString& line) {
    QString out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (myInComment) {
            // Inside a comment everything up to "-->" is dropped; when it is not on this line, the
            // rest of the line goes and the comment stays open for the next one.
            const qsizetype end = line.indexOf(kCommentClose, i);
            if (end < 0)
                break;
            i = end + kCommentClose.size();
            myInComment = false;
            continue;
        }
        if (myInCdata) {
            const qsizetype end = line.indexOf(kCdataClose, i);
            // CDATA text is kept but escaped, so its "<" cannot be taken for markup by the field
            // cutting or the element reader: "<![CDATA[a<b]]>" becomes "a&lt;b".
            out += escapeText(line.mid(i, end < 0 ? -1 : end - i));
            if (end < 0)
                break;
            i = end + kCdataClose.size();
            myInCdata = false;
            continue;
        }
        const qsizetype comment = line.indexOf(kCommentOpen, i);
        const qsizetype cdata = line.indexOf(kCdataOpen, i);
        if (comment < 0 && cdata < 0) {
            out += line.mid(i);
            break;
        }
        // The opener nearer the start wins, so a "<!--" inside a CDATA section, or a "<![CDATA["
        // inside a comment, is only part of that section's text.
        if (cdata < 0 || (comment >= 0 && comment < cdata)) {
            out += line.mid(i, comment - i);
            i = comment + kCommentOpen.size();
            myInComment = true;
        } else {
            out += line.mid(i, cdata - i);
            i = cdata + kCdataOpen.size();
            myInCdata = true;
        }
    }
    return out;
}

bool PlistLineReader::NextField(QString& field, bool& firstOfLine) {
    if (myFieldPos >= myFields.size()) {
        QByteArray raw;
        if (!nextRawLine(raw))
            return false;
        // Fields are cut from the cleaned line, so a ">" inside a comment never splits one.
        const QString line = cleanLine(decodeLine(raw));
        myFields.clear();
        myFieldPos = 0;
        // Each blank is looked at once, by the ">" before it: linear in the line.
        qsizetype start = 0;
        for (qsizetype gt = line.indexOf(QLatin1Char('>')); gt >= 0;
             gt = line.indexOf(QLatin1Char('>'), gt + 1)) {
            qsizetype next = gt + 1;
            while (next < line.size() &&
                   (line.at(next) == QLatin1Char(' ') || line.at(next) == QLatin1Char('\t')))
                ++next;
            // A ">" with no "<" after it, past blanks, does not cut: "a > b" inside a value stays
            // whole. "<key>k</key> <string>v</string>" is cut into "<key>k</key>" and "
            // <string>v</string>".
            if (next >= line.size() || line.at(next) != QLatin1Char('<'))
                continue;
            myFields.append(line.mid(start, gt + 1 - start));
            start = gt + 1;
        }
        // The rest after the last cut is always appended, so an empty line gives one empty field.
        myFields.append(line.mid(start));
    }
    // True only for the first field cut from a freshly read line.
    firstOfLine = myFieldPos == 0;
    field = myFields.at(myFieldPos++);
    return true;
}
