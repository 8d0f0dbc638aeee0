#include "imap/engine/IMAPResponse.h"

#include "imap/engine/IMAPModule.h"
#include "imap/engine/IMAPResponseShape.h"
#include "imap/engine/IMAPTokenizer.h"

#include <limits>
#include <optional>

namespace {

bool isNumber(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The usual keys share constant texts instead of copies; FETCH first.
const QByteArray knownKeys[] = {QByteArrayLiteral("FETCH"), QByteArrayLiteral("OK"),
                                QByteArrayLiteral("EXISTS"), QByteArrayLiteral("RECENT"),
                                QByteArrayLiteral("EXPUNGE")};

bool flatFetch = true;

QByteArray keyOf(IMAPAtom& atom) {
    const QByteArrayView text = atom.View();
    for (const QByteArray& key : knownKeys)
        if (text == key)
            return key;
    return atom.Text();
}

IMAPAtomPtr required(const IMAPAtomPtr& atom) {
    if (!atom)
        throw NilObjectException();
    return atom;
}

} // namespace

IMAPResponse::IMAPResponse() = default;

IMAPResponse::IMAPResponse(const QByteArray& firstLine) {
    // Parsed here, not by the base constructor, so that the classification of this class runs.
    IMAPModule::Guard("IMAPResponse.Constructor", [&] { Parse(firstLine); });
}

void IMAPResponse::ParsingComplete(const QByteArray& text, qsizetype textAt) {
    myStatusWords.reset();
    IMAPModule::Guard("IMAPResponse.ParsingComplete", [&] {
        // Tag and number are only looked at in place; what is kept is copied.
        const IMAPAtomPtr firstAtom = required(Pop());
        const QByteArrayView first = firstAtom->View();
        if (first == "*") {
            myType = 0;
            const IMAPAtomPtr nextAtom = required(Peek());
            const QByteArrayView next = nextAtom->View();
            if (isNumber(next)) {
                Skip();
                bool ok = false;
                qulonglong value = 0;
                if (next.size() <= 10) { // all digits: at most 10 of them cannot overflow
                    for (const char c : next)
                        value = value * 10 + qulonglong(c - '0');
                    ok = true;
                }
                if (ok && value <= qulonglong(std::numeric_limits<qint32>::max())) {
                    myNumber = qint32(value);
                } else {
                    IMAPModule::HandleError(
                        OutOfBoundsException(QStringLiteral("number %1 out of range")
                                                 .arg(IMAPModule::Loggable(next.toByteArray()))),
                        QStringLiteral("IMAPResponse.ParsingComplete"));
                }
            }
            myKey = keyOf(*required(Pop()));
        } else if (first == "+") {
            myType = 2;
        } else {
            myType = 1;
            myTag = firstAtom->Text();
            myKey = required(Pop())->Text();
        }
        // The words of a status response are meant for a person and may hold brackets,
        // parentheses or quotes that are no data: they are kept as the server wrote them.
        if (myType != 2 && textAt >= 0 && IMAPResponseShape::IsStatusKey(myKey))
            myStatusWords = text.mid(textAt);
    });
}

void IMAPResponse::SetFlatFetch(bool on) {
    flatFetch = on;
}

bool IMAPResponse::ParseDeferred(const QByteArray& text, const QList<qsizetype>& literalAt,
                                 const QList<QByteArray>& literals) {
    if (!flatFetch || !myFlat.Read(text, literalAt, literals))
        return false;
    // What the classification would find in the elements.
    myType = 0;
    myNumber = myFlat.Number();
    myKey = knownKeys[0];
    return true;
}

void IMAPResponse::BuildDeferred() {
    const QByteArray text = myFlat.Bytes();
    const QList<qsizetype> literalAt = myFlat.LiteralAt();
    const QList<QByteArray> literals = myFlat.Literals();
    myFlat.Clear();
    IMAPTokenizer(text, literalAt, literals).Run(*this);
    // "*", the number and the key: the classification has them already.
    for (int i = 0; i < 3; ++i)
        Skip();
}

QByteArray IMAPResponse::Text() {
    if (myStatusWords)
        return *myStatusWords;
    return IMAPModule::Guard("IMAPResponse.Text", [&] { return Fields().join(' '); });
}

bool IMAPResponse::IsUntagged() const {
    return myType == 0;
}
bool IMAPResponse::IsTagged() const {
    return myType == 1;
}
bool IMAPResponse::IsContinuation() const {
    return myType == 2;
}
QByteArray IMAPResponse::Tag() const {
    return myTag;
}
QByteArray IMAPResponse::Key() const {
    return myKey;
}
qint32 IMAPResponse::Number() const {
    return myNumber;
}
bool IMAPResponse::IsOK() const {
    return myKey.compare("OK", Qt::CaseInsensitive) == 0;
}
bool IMAPResponse::IsNo() const {
    return myKey.compare("NO", Qt::CaseInsensitive) == 0;
}
bool IMAPResponse::IsBad() const {
    return myKey.compare("BAD", Qt::CaseInsensitive) == 0;
}
bool IMAPResponse::IsBye() const {
    return myKey.compare("BYE", Qt::CaseInsensitive) == 0;
}
