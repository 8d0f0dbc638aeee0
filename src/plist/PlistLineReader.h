#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Hands out the text of a property-list file line by line (header lines, verbatim) and then
// field by field (the body). Lines end in LF, CR LF or a lone CR. A body line is cut after
// every ">" that a "<" follows, with or without blanks between them (the blanks start the
// next field), so a key and its value on one line, several pairs on one line, or a whole
// compact document, come out as separate fields. Comments are taken out of body lines and CDATA
// sections become escaped text, so neither can hide or swallow the lines after them.
class PlistLineReader {
public:
    // How a line end inside a value reads. Xml: as LF, whichever the file has, as XML's
    // end-of-line rule says (a CR is kept only when written as a reference). Raw: as the text
    // has it, for the converter's rendering of a binary file, which writes a CR of a value raw.
    enum class LineEnds { Xml, Raw };

    explicit PlistLineReader(const QByteArray& bytes, LineEnds lineEnds = LineEnds::Xml);

    // True when no line and no field is left.
    bool AtEnd() const;
    // The next whole line without its line end, decoded as UTF-8.
    QString ReadLine();
    // The next body field; firstOfLine tells whether it starts a new line of the file.
    // An empty line gives one empty field. False at the end of the text.
    bool NextField(QString& field, bool& firstOfLine);
    // The line break that a value running over from the line before the current field's line
    // holds: "\n", or with Raw the line end as the text has it ("\n", "\r\n" or "\r").
    const QString& LineBreak() const { return myBreak; }

private:
    bool nextRawLine(QByteArray& line);
    QString cleanLine(const QString& line);

    QByteArray myBytes;
    LineEnds myLineEnds;
    qsizetype myPos = 0;
    QStringList myFields;
    qsizetype myFieldPos = 0;
    QString myBreak;
    QString myNextBreak;
    bool myInComment = false;
    bool myInCdata = false;
};
