#include "imap/engine/IMAPAtom.h"

#include "imap/engine/IMAPModule.h"
#include "imap/engine/IMAPTokenizer.h"

#include <algorithm>

namespace {

const QList<qsizetype> noLiteralAt;
const QList<QByteArray> noLiterals;

// Finds a literal announcement: "{", decimal digits and "}" as the very last bytes of the text.
// The value decides, not the number of digits: leading zeros are legal. A value past every
// limit reads as just above the largest literal allowed, which the caller refuses.
bool findAnnouncement(const QByteArray& text, qsizetype& open, qint64& length) {
    const qsizetype n = text.size();
    if (n < 3 || text.at(n - 1) != '}')
        return false;
    qsizetype i = n - 2;
    while (i >= 0 && text.at(i) >= '0' && text.at(i) <= '9')
        --i;
    if (i == n - 2 || i < 0 || text.at(i) != '{')
        return false;
    constexpr qint64 beyond = 1000000000000000LL; // far past any limit, and no overflow
    qint64 value = 0;
    for (qsizetype d = i + 1; d < n - 1; ++d)
        value = std::min(beyond, value * 10 + (text.at(d) - '0'));
    open = i;
    length = value;
    return true;
}

} // namespace

IMAPAtom::IMAPAtom() = default;

IMAPAtom::IMAPAtom(const QByteArray& text, bool isAtom) {
    IMAPModule::Guard("IMAPAtom.Constructor", [&] {
        if (isAtom) {
            if (IMAPTokenizer::IsNil(text.constData(), text.size())) {
                myKind = Kind::Nil;
            } else {
                myKind = Kind::Word;
                myText = IMAPTokenizer::Unescape(text);
            }
        } else {
            myKind = Kind::Root;
            Parse(text);
        }
    });
}

IMAPAtom::~IMAPAtom() = default;

int IMAPAtom::Count() const {
    Build();
    return int(myAtoms.size());
}

IMAPAtomPtr IMAPAtom::Pop() {
    Build();
    return IMAPModule::Guard("IMAPAtom.Pop", [&] {
        if (myAtoms.isEmpty())
            throw OutOfBoundsException();
        return myAtoms.takeFirst();
    });
}

void IMAPAtom::Skip() {
    IMAPModule::Guard("IMAPAtom.Skip", [&] { Pop(); });
}

QList<IMAPAtomPtr>& IMAPAtom::Children() {
    Build();
    return myAtoms;
}

IMAPAtomPtr IMAPAtom::Peek() {
    Build();
    return IMAPModule::Guard("IMAPAtom.Peek", [&] {
        if (myAtoms.isEmpty())
            throw OutOfBoundsException();
        return myAtoms.first();
    });
}

QByteArray IMAPAtom::Text() {
    if (myRaw) {
        myText = QByteArray(myRaw, myRawSize);
        myRaw = nullptr;
    }
    return myText;
}

bool IMAPAtom::Incomplete() const {
    return myIncomplete;
}

qint32 IMAPAtom::Length() const {
    return myLength;
}

QList<QByteArray> IMAPAtom::Fields() {
    Build();
    return IMAPModule::Guard("IMAPAtom.Fields", [&] {
        QList<QByteArray> fields;
        fields.reserve(myAtoms.size());
        for (const IMAPAtomPtr& atom : std::as_const(myAtoms))
            if (atom && !atom->View().isEmpty())
                fields.append(atom->Text());
        return fields;
    });
}

void IMAPAtom::Parse(const QByteArray& line) {
    IMAPModule::Guard("IMAPAtom.Parse", [&] {
        // A line given here starts a response text afresh; anything half-received is dropped.
        // Elements already there stay, as when the text had been tokenized at once.
        Build();
        myPending.reset();
        myLength = 0;
        myIncomplete = false;
        myRefused = false;
        myKind = Kind::Root;
        ParseText(line, 0);
    });
}

void IMAPAtom::Add(const QByteArray& literal, const QByteArray& rest) {
    IMAPModule::Guard("IMAPAtom.Add", [&] {
        if (!myIncomplete || !myPending)
            throw RuntimeException(QStringLiteral("no literal is awaited"));
        Pending& pending = *myPending;
        if (literal.size() > MaxLiteralSize ||
            pending.literalBytes + literal.size() > MaxResponseLiteralBytes) {
            DropResponse();
            throw OutOfBoundsException(QStringLiteral("literal of %1 bytes refused").arg(literal.size()));
        }
        pending.literals.append(literal);
        pending.literalBytes += literal.size();
        // Appending in place keeps a response with many literals linear in its size.
        QByteArray joined = std::move(pending.partial);
        pending.partial = QByteArray();
        const qsizetype lineStart = joined.size();
        joined.append(rest);
        myLength = 0;
        myIncomplete = false;
        ParseText(joined, lineStart);
    });
}

void IMAPAtom::BuildNow() {
    myDeferred = false;
    BuildDeferred();
}

void IMAPAtom::DropResponse() {
    myAtoms.clear();
    myDeferred = false;
    myPending.reset();
    myLength = 0;
    myIncomplete = false;
    myRefused = true;
}

void IMAPAtom::ParseText(const QByteArray& text, qsizetype lineStart) {
    if (text.size() > MaxLineLength) {
        DropResponse();
        throw OutOfBoundsException(
            QStringLiteral("response text longer than %1 bytes refused").arg(MaxLineLength));
    }
    qsizetype open = 0;
    qint64 length = 0;
    const IMAPResponseShape::Place place =
        IMAPResponseShape::After(QByteArrayView(text).sliced(lineStart),
                                 myPending ? myPending->place : IMAPResponseShape::Place::Start);
    // Only the line just received can announce a literal: an earlier announcement at the end
    // of the text (a literal followed by an empty line) has already been served.
    if (IMAPResponseShape::Announces(place) && findAnnouncement(text, open, length) && open >= lineStart) {
        const qint64 received = myPending ? myPending->literalBytes : 0;
        if (length > MaxLiteralSize || received + length > MaxResponseLiteralBytes) {
            DropResponse();
            throw OutOfBoundsException(QStringLiteral("literal of %1 bytes refused").arg(length));
        }
        if (!myPending)
            myPending = std::make_unique<Pending>();
        myPending->literalAt.append(open);
        myPending->place = place;
        myPending->partial = text;
        if (!myPending->partial.data_ptr().isMutable())
            myPending->partial.detach(); // bytes only borrowed from the caller are copied now
        myLength = qint32(length);
        myIncomplete = true;
        return;
    }
    if (myAtoms.isEmpty() && (myPending ? ParseDeferred(text, myPending->literalAt, myPending->literals)
                                        : ParseDeferred(text, {}, {}))) {
        myPending.reset();
        myDeferred = true;
        return;
    }
    const qsizetype textAt = IMAPResponseShape::TextAt(text, myPending ? myPending->literalAt : noLiteralAt);
    try {
        Tokenize(text, textAt);
    } catch (...) {
        DropResponse();
        throw;
    }
    myPending.reset();
    ParsingComplete(text, textAt);
}

// The words of a status response and a continuation's text are never data: only the tag, the
// key and a closed code are read as elements, so the limits of data hold for those alone.
void IMAPAtom::Tokenize(const QByteArray& text, qsizetype textAt) {
    const QList<qsizetype>& literalAt = myPending ? myPending->literalAt : noLiteralAt;
    const QList<QByteArray>& literals = myPending ? myPending->literals : noLiterals;
    try {
        IMAPTokenizer(text, literalAt, literals, textAt).Run(*this);
    } catch (const StackOverflowException& e) {
        if (textAt < 0)
            throw;
        // A code nested past the limits is no data the program reads: it is kept as text, and
        // the response with it, since its end was found without reading it.
        IMAPModule::HandleError(e, QStringLiteral("IMAPAtom.Parse"));
        IMAPTokenizer(text, noLiteralAt, noLiterals, IMAPResponseShape::CodeAt(text)).Run(*this);
    }
}
