#include "imap/engine/IMAPTokenizer.h"

#include "imap/engine/IMAPModule.h"

IMAPTokenizer::IMAPTokenizer(const QByteArray& text, const QList<qsizetype>& literalAt,
                             const QList<QByteArray>& literals)
    : myData(text.constData()), mySize(text.size()), myLiteralAt(literalAt), myLiterals(literals) {}

QByteArray IMAPTokenizer::Unescape(const QByteArray& text) {
    if (!text.contains('\\'))
        return text;
    return IMAPModule::FixQuotes(text);
}

IMAPAtomPtr IMAPTokenizer::MakeWord(const QByteArray& text) {
    auto atom = std::make_shared<IMAPAtom>();
    if (text.size() == 3 && text.compare("NIL", Qt::CaseInsensitive) == 0) {
        atom->myKind = IMAPAtom::Kind::Nil;
    } else {
        atom->myKind = IMAPAtom::Kind::Word;
        atom->myText = Unescape(text);
    }
    return atom;
}

void IMAPTokenizer::CloseRun(Frame& frame) {
    if (frame.runStart < 0)
        return;
    frame.word.append(myData + frame.runStart, frame.runEnd - frame.runStart);
    frame.hasWord = true;
    frame.runStart = -1;
}

QByteArray IMAPTokenizer::TakeWord(Frame& frame) {
    QByteArray word;
    if (frame.hasWord) {
        CloseRun(frame);
        word = std::move(frame.word);
        frame.word = QByteArray();
        frame.hasWord = false;
    } else if (frame.runStart >= 0) {
        word = QByteArray(myData + frame.runStart, frame.runEnd - frame.runStart);
        frame.runStart = -1;
    }
    return word;
}

void IMAPTokenizer::FlushWord(Frame& frame) {
    if (frame.runStart < 0 && !frame.hasWord)
        return;
    frame.atom->myAtoms.append(MakeWord(TakeWord(frame)));
}

void IMAPTokenizer::Push(IMAPAtom* atom, char terminator) {
    if (myFrames.size() > IMAPAtom::MaxDepth)
        throw StackOverflowException(
            QStringLiteral("response nested deeper than %1 levels").arg(IMAPAtom::MaxDepth));
    myFrames.append(Frame{atom, terminator, -1, -1, QByteArray(), false});
}

void IMAPTokenizer::Run(IMAPAtom& root) {
    myFrames.reserve(IMAPAtom::MaxDepth + 2);
    Push(&root, 0);

    qsizetype nextIndex = 0;
    qsizetype nextLiteral = myLiteralAt.isEmpty() ? mySize : myLiteralAt.first();
    qsizetype i = 0;
    while (i < mySize) {
        Frame& frame = myFrames.last();
        if (i == nextLiteral) {
            // "{" digits "}": the content was received apart and is placed without being read.
            qsizetype close = i + 1;
            while (close < mySize && myData[close] != '}')
                ++close;
            CloseRun(frame);
            auto literal = std::make_shared<IMAPAtom>();
            literal->myKind = IMAPAtom::Kind::Literal;
            if (nextIndex < myLiterals.size())
                literal->myText = myLiterals.at(nextIndex);
            frame.atom->myAtoms.append(std::move(literal));
            ++nextIndex;
            nextLiteral = nextIndex < myLiteralAt.size() ? myLiteralAt.at(nextIndex) : mySize;
            i = close + 1;
            continue;
        }
        const char c = myData[i];
        if (c == frame.terminator && c != 0) {
            FlushWord(frame);
            myFrames.removeLast();
            ++i;
            continue;
        }
        switch (c) {
        case ' ':
            FlushWord(frame);
            break;
        case '(': {
            CloseRun(frame);
            auto list = std::make_shared<IMAPAtom>();
            list->myKind = IMAPAtom::Kind::List;
            IMAPAtom* raw = list.get();
            frame.atom->myAtoms.append(std::move(list));
            Push(raw, ')');
            break;
        }
        case '[': {
            auto section = std::make_shared<IMAPAtom>();
            section->myKind = IMAPAtom::Kind::Section;
            section->myText = Unescape(TakeWord(frame));
            IMAPAtom* raw = section.get();
            frame.atom->myAtoms.append(std::move(section));
            Push(raw, ']');
            break;
        }
        case '"': {
            CloseRun(frame);
            qsizetype j = i + 1;
            while (j < mySize && myData[j] != '"')
                j += myData[j] == '\\' ? 2 : 1;
            qsizetype end = qMin(j, mySize);
            qsizetype next = j < mySize ? j + 1 : mySize;
            if (nextLiteral < end) {
                // An unclosed string runs into a literal announcement: the string ends there.
                end = nextLiteral;
                next = nextLiteral;
            }
            auto quoted = std::make_shared<IMAPAtom>();
            quoted->myKind = IMAPAtom::Kind::Quoted;
            quoted->myText = Unescape(QByteArray(myData + i + 1, end - i - 1));
            frame.atom->myAtoms.append(std::move(quoted));
            i = next;
            continue;
        }
        default:
            if (frame.runStart < 0)
                frame.runStart = i;
            frame.runEnd = i + 1;
            break;
        }
        ++i;
    }
    // Elements left open run to the end of the text.
    while (!myFrames.isEmpty()) {
        FlushWord(myFrames.last());
        myFrames.removeLast();
    }
}
