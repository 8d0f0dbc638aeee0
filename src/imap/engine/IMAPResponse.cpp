#include "imap/engine/IMAPResponse.h"

#include "imap/engine/IMAPModule.h"

#include <limits>

namespace {

bool isNumber(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The key of a response; the usual ones share constant texts instead of copies.
QByteArray keyOf(IMAPAtom& atom) {
    static const QByteArray known[] = {QByteArrayLiteral("FETCH"), QByteArrayLiteral("OK"),
                                       QByteArrayLiteral("EXISTS"), QByteArrayLiteral("RECENT"),
                                       QByteArrayLiteral("EXPUNGE")};
    const QByteArrayView text = atom.View();
    for (const QByteArray& key : known)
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

void IMAPResponse::ParsingComplete() {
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
    });
}

QByteArray IMAPResponse::Text() {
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
