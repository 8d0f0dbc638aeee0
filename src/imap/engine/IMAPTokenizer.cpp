/*
 * Builds the element tree of one IMAP response in a single forward pass, keeping a stack of frames
 * instead of recursing. Run pushes the root frame and then reads byte by byte. Each byte either
 * places a literal from the separate contents, opens a list or section (Push), closes the
 * innermost open element at its terminator (Close), ends a word at a blank (FlushWord), reads a
 * quoted string, or extends the pending word run. Children of every open element collect in one
 * vector and move into their parent's list when the parent closes. Texts point into the arena's
 * bytes unless unescaping would change them.
 */
#include "imap/engine/IMAPTokenizer.h"

#include "imap/engine/IMAPArena.h"
#include "imap/engine/IMAPModule.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Bytes that can end a run of word bytes.
constexpr std::array<bool, 256> stops = [] {
    std::array<bool, 256> table{};
    // The blank, both parentheses, both brackets and the quote are stop bytes that end a word run;
    // every other byte, '{' included, stays false.
    for (unsigned char c : {' ', '(', ')', '[', ']', '"'})
        table[c] = true;
    return table;
}();

} // namespace

// A negative textFrom means the whole text is structured. If a tokenizer on this thread still
// holds the shared scratch, this one makes its own. The members are declared in an order that sets
// myOwnScratch and myScratch before the two references bound through them.
IMAPTokenizer::IMAPTokenizer(const QByteArray& text, const QList<qsizetype>& literalAt,
                             const QList<QByteArray>& literals, qsizetype textFrom)
    : myArena(IMAPArena::Create(text)), myData(myArena->Bytes()),
      mySize(textFrom >= 0 ? std::min(textFrom, text.size()) : text.size()), myTextSize(text.size()),
      myLiteralAt(literalAt), myLiterals(literals),
      myOwnScratch(Shared().busy ? std::make_unique<Scratch>() : nullptr),
      myScratch(myOwnScratch ? myOwnScratch.get() : &Shared()), myFrames(myScratch->frames),
      myChildren(myScratch->children) {
    // While busy is set, a second tokenizer created on this thread does not share these vectors.
    myScratch->busy = true;
}

IMAPTokenizer::~IMAPTokenizer() {
    // Elements are dropped before the arena they live in is released, and the shared vectors are
    // left empty for the next response.
    myChildren.clear(); // elements left by a failure
    myFrames.clear();
    myScratch->busy = false;
    myArena->Release();
}

IMAPTokenizer::Scratch& IMAPTokenizer::Shared() {
    thread_local Scratch scratch;
    return scratch;
}

bool IMAPTokenizer::ChangedByUnescaping(const char* bytes, qsizetype size) {
    const char* end = bytes + size;
    // The backslash search stops one byte early, so at[1] is always in range. In "\Seen" the
    // backslash is followed by 'S', the search goes on from there, finds nothing more and returns
    // false.
    for (const char* at = bytes; end - at >= 2; ++at) {
        at = static_cast<const char*>(std::memchr(at, '\\', size_t(end - at - 1)));
        if (!at)
            return false;
        if (at[1] == '\\' || at[1] == '"')
            return true;
    }
    return false;
}

QByteArray IMAPTokenizer::Unescape(const QByteArray& text) {
    // A text that unescaping would not change is returned as it is.
    if (!ChangedByUnescaping(text.constData(), text.size()))
        return text;
    return IMAPModule::FixQuotes(text);
}

IMAPAtomPtr IMAPTokenizer::Make(IMAPAtom::Kind kind) {
    // The element and its shared-pointer control block are both placed in this response's arena.
    IMAPAtomPtr atom = std::allocate_shared<IMAPAtom>(IMAPArenaAllocator<IMAPAtom>(myArena));
    atom->myKind = kind;
    return atom;
}

// Texts that unescaping leaves as they are stay in the response text until read; others are
// unescaped now.
void IMAPTokenizer::SetText(IMAPAtom& atom, qsizetype start, qsizetype size) {
    // Raw text points into the arena's copy of the response, so it stays valid as long as the
    // arena. A size of 0 sets neither text nor raw.
    const char* bytes = myData + start;
    if (size > 0 && ChangedByUnescaping(bytes, size)) {
        atom.myText = IMAPModule::FixQuotes(QByteArray(bytes, size));
    } else if (size > 0) {
        atom.myRaw = bytes;
        atom.myRawSize = size;
    }
}

// The pending word becomes the element's text; a word split by a nested element is joined.
void IMAPTokenizer::SetWordText(IMAPAtom& atom, Frame& frame) {
    // hasWord means earlier runs were already copied into frame.word; the current run is appended
    // and the joined word is unescaped as a whole.
    if (frame.hasWord) {
        CloseRun(frame);
        atom.myText = Unescape(frame.word);
        frame.word = QByteArray();
        frame.hasWord = false;
    } else if (frame.runStart >= 0) {
        SetText(atom, frame.runStart, frame.runEnd - frame.runStart);
        frame.runStart = -1;
    }
}

void IMAPTokenizer::CloseRun(Frame& frame) {
    if (frame.runStart < 0)
        return;
    // The run is copied, so the next run after a nested element can be joined to it.
    frame.word.append(myData + frame.runStart, frame.runEnd - frame.runStart);
    frame.hasWord = true;
    frame.runStart = -1;
}

void IMAPTokenizer::FlushWord(Frame& frame) {
    if (frame.runStart < 0 && !frame.hasWord)
        return;
    // NIL is recognised here only for a single unsplit run. A joined word is checked after its
    // text is set.
    const bool nil = !frame.hasWord && IsNil(myData + frame.runStart, frame.runEnd - frame.runStart);
    IMAPAtomPtr word = Make(nil ? IMAPAtom::Kind::Nil : IMAPAtom::Kind::Word);
    if (nil)
        frame.runStart = -1;
    else
        SetWordText(*word, frame);
    if (word->myKind == IMAPAtom::Kind::Word && !word->myRaw &&
        IsNil(word->myText.constData(), word->myText.size())) {
        word->myKind = IMAPAtom::Kind::Nil; // a split word that reads NIL
        word->myText.clear();
    }
    myChildren.push_back(std::move(word));
}

void IMAPTokenizer::Push(IMAPAtom* atom, char terminator) {
    // The root is frame 0, so the check lets MaxDepth nested elements through and throws on the
    // next one.
    if (myFrames.size() > std::size_t(IMAPAtom::MaxDepth))
        throw StackOverflowException(
            QStringLiteral("response nested deeper than %1 levels").arg(IMAPAtom::MaxDepth));
    myFrames.push_back(Frame{atom, terminator, -1, -1, QByteArray(), false, qsizetype(myChildren.size())});
}

void IMAPTokenizer::Close() {
    Frame& frame = myFrames.back();
    // Flushing first makes a pending word the last child of this element.
    FlushWord(frame);
    QList<IMAPAtomPtr>& atoms = frame.atom->myAtoms;
    const auto first = myChildren.begin() + frame.firstChild;
    if (first != myChildren.end()) {
        const auto from = std::make_move_iterator(first);
        const auto to = std::make_move_iterator(myChildren.end());
        // The root may already hold elements, so new ones are appended after them.
        if (atoms.isEmpty())
            atoms = QList<IMAPAtomPtr>(from, to);
        else
            atoms.append(QList<IMAPAtomPtr>(from, to));
        myChildren.erase(first, myChildren.end());
    }
    myFrames.pop_back();
}

void IMAPTokenizer::Run(IMAPAtom& root) {
    Push(&root, 0);

    qsizetype nextIndex = 0;
    // With no literals, nextLiteral is mySize, which i never reaches inside the loop.
    qsizetype nextLiteral = myLiteralAt.isEmpty() ? mySize : myLiteralAt.first();
    qsizetype i = 0;
    while (i < mySize) {
        Frame& frame = myFrames.back();
        if (i == nextLiteral) {
            // "{" digits "}": the content was received apart and is placed without being read.
            qsizetype close = i + 1;
            // With no '}', close is mySize and the loop ends after this literal.
            while (close < mySize && myData[close] != '}')
                ++close;
            CloseRun(frame);
            IMAPAtomPtr literal = Make(IMAPAtom::Kind::Literal);
            // A missing content leaves the literal empty but still uses up its index.
            if (nextIndex < myLiterals.size())
                literal->myText = myLiterals.at(nextIndex);
            myChildren.push_back(std::move(literal));
            ++nextIndex;
            nextLiteral = nextIndex < myLiteralAt.size() ? myLiteralAt.at(nextIndex) : mySize;
            i = close + 1;
            continue;
        }
        const char c = myData[i];
        // The root's terminator is 0, so a zero byte at top level does not close anything.
        if (c == frame.terminator && c != 0) {
            Close();
            ++i;
            continue;
        }
        switch (c) {
        case ' ':
            FlushWord(frame);
            break;
        case '(': {
            // The word before '(' stays pending. In x(y)z the list is added first and the word
            // then reads "xz".
            CloseRun(frame);
            IMAPAtomPtr list = Make(IMAPAtom::Kind::List);
            IMAPAtom* raw = list.get();
            myChildren.push_back(std::move(list));
            Push(raw, ')');
            break;
        }
        case '[': {
            IMAPAtomPtr section = Make(IMAPAtom::Kind::Section);
            // The word before '[' becomes the section's text: BODY[TEXT] gives a section with text
            // BODY and one child word, TEXT.
            SetWordText(*section, frame);
            IMAPAtom* raw = section.get();
            myChildren.push_back(std::move(section));
            Push(raw, ']');
            break;
        }
        case '"': {
            CloseRun(frame);
            // The closing quote is the first one not escaped by a backslash; each byte is
            // searched once, past a quote only when that quote was escaped.
            auto findQuote = [&](qsizetype from) {
                const void* quote = std::memchr(myData + from, '"', mySize - from);
                return quote ? static_cast<const char*>(quote) - myData : mySize;
            };
            qsizetype j = i + 1;
            qsizetype quoteAt = findQuote(j);
            bool escapes = false; // a backslash was seen: the text may need unescaping
            // For "a\"b": quoteAt is first the escaped quote, the backslash moves j past it, and
            // findQuote then finds the real closing quote.
            for (;;) {
                const void* slash = std::memchr(myData + j, '\\', quoteAt - j);
                if (!slash) {
                    j = quoteAt;
                    break;
                }
                escapes = true;
                j = static_cast<const char*>(slash) - myData + 2;
                // A backslash as the last or next-to-last byte ends the search, so the unclosed
                // string runs to the end.
                if (j >= mySize)
                    break;
                if (j > quoteAt)
                    quoteAt = findQuote(j);
            }
            qsizetype end = qMin(j, mySize);
            qsizetype next = j < mySize ? j + 1 : mySize;
            if (nextLiteral < end) {
                // An unclosed string runs into a literal announcement: the string ends there.
                end = nextLiteral;
                next = nextLiteral;
            }
            IMAPAtomPtr quoted = Make(IMAPAtom::Kind::Quoted);
            // escapes is also set by a backslash such as the one in \S; SetText copies only when
            // unescaping changes the text.
            if (escapes) {
                SetText(*quoted, i + 1, end - i - 1);
            } else if (end - i - 1 > 0) {
                quoted->myRaw = myData + i + 1;
                quoted->myRawSize = end - i - 1;
            }
            myChildren.push_back(std::move(quoted));
            i = next;
            continue;
        }
        default: {
            // A run of word bytes, up to the next byte that may end it or the next literal.
            const qsizetype limit = qMin(mySize, nextLiteral);
            qsizetype j = i + 1;
            // Stopping at nextLiteral leaves a listed '{' to the literal branch.
            while (j < limit && !stops[static_cast<unsigned char>(myData[j])])
                ++j;
            // A stray ')' or ']' that closes nothing also lands here, so a run can go on across
            // it: only its end moves.
            if (frame.runStart < 0)
                frame.runStart = i;
            frame.runEnd = j;
            i = j;
            continue;
        }
        }
        ++i;
    }
    // Elements left open run to the end of the data.
    while (myFrames.size() > 1)
        Close();
    // All inner elements are closed first. The root's pending word is flushed before the text for
    // a person is split into words.
    if (mySize < myTextSize) {
        FlushWord(myFrames.back());
        SplitText(mySize);
    }
    Close();
}

void IMAPTokenizer::SplitText(qsizetype from) {
    const char* end = myData + myTextSize;
    for (const char* at = myData + from; at < end;) {
        // Runs of blanks are skipped, and each word between them keeps its raw bytes with no
        // unescaping or NIL check.
        if (*at == ' ') {
            ++at;
            continue;
        }
        const void* blank = std::memchr(at, ' ', size_t(end - at));
        const char* wordEnd = blank ? static_cast<const char*>(blank) : end;
        IMAPAtomPtr word = Make(IMAPAtom::Kind::Word);
        word->myRaw = at;
        word->myRawSize = wordEnd - at;
        myChildren.push_back(std::move(word));
        at = wordEnd;
    }
}
