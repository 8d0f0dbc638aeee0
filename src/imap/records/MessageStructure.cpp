#include "imap/records/MessageStructure.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

#include <QHash>

using IMAPModule::Guard;
using R = RecordReader;

namespace {
// The context under which reading a structure has always been logged.
constexpr const char* kReadContext = "MessageStructure.Constuctor";
} // namespace

MessageStructure::MessageStructure(const IMAPAtomPtr& body, const QByteArray& section)
    : MessageStructure(body, section, 0) {}

MessageStructure::MessageStructure(const IMAPAtomPtr& body, const QByteArray& section, int depth)
    : mySection(section) {
    Guard(kReadContext, [&] { Read(body, depth); });
}

MessageStructure::~MessageStructure() = default;

void MessageStructure::Read(const IMAPAtomPtr& body, int depth) {
    if (!body)
        throw NilObjectException(QStringLiteral("no body structure"));
    if (depth >= MaxDepth)
        throw StackOverflowException(QStringLiteral("body structure nested too deeply"));

    // Child parts come first, each a list of its own; the first element without children
    // ends them (the multipart subtype, or a single part's type).
    IMAPAtomPtr e;
    int n = 1;
    while (body->Count() > 0) {
        e = R::Take(body);
        if (e->Count() < 1)
            break;
        const QByteArray number = QByteArray::number(n);
        const QByteArray childSection = mySection.isEmpty() ? number : mySection + '.' + number;
        // A child whose reading failed is logged by itself and still kept.
        myParts.append(MessageStructurePtr(new MessageStructure(e, childSection, depth + 1)));
        ++n;
    }

    if (!myParts.isEmpty()) {
        myType = QByteArrayLiteral("multipart");
        mySubtype = e->Text(); // "" when the list ends with the last part
        return;                // multipart extension data is not read
    }

    if (!e)
        throw NilObjectException(QStringLiteral("empty body structure"));
    myType = e->Text();
    mySubtype = R::TextOf(R::Take(body));
    const IMAPAtomPtr parameters = R::Take(body);
    myParameters.emplace();
    // Names in lower case with their place in the list: a name sent again is found at once,
    // so many parameters cost time in step with their number.
    QHash<QByteArray, qsizetype> places;
    while (parameters->Count() > 0) {
        const QByteArray name = R::TextOf(R::Take(parameters));
        const QByteArray value = R::TextOf(R::Take(parameters));
        const QByteArray key = name.toLower();
        const auto at = places.constFind(key);
        if (at == places.constEnd()) {
            places.insert(key, myParameters->size());
            myParameters->append({name, value});
        } else {
            (*myParameters)[*at].second = value; // a name sent twice keeps the later value
        }
    }
    myID = R::TextOf(R::Take(body));
    myDescription = R::TextOf(R::Take(body));
    myEncoding = R::TextOf(R::Take(body));
    mySize = R::UInt32(R::TextOf(R::Take(body)), kReadContext);
    // Servers send the type in capitals; IMAP types ignore case.
    if (R::SameName(myType, "text") && body->Count() > 0)
        myLines = R::UInt32(R::TextOf(R::Take(body)), kReadContext);
    // Extension data (MD5, disposition, language, location) and the envelope and structure
    // of an enclosed message are not read.
}

QByteArray MessageStructure::BodyParameter(const QByteArray& name) const {
    return Guard("MessageStructure.BodyParameter", [&] {
        if (myParameters)
            for (const auto& entry : *myParameters)
                if (R::SameName(entry.first, name))
                    return entry.second;
        return QByteArray();
    });
}

MessageStructurePtr MessageStructure::Parts(int index) const {
    return Guard("MessageStructure.Parts", [&] {
        if (index < 0 || index >= myParts.size())
            throw OutOfBoundsException();
        return myParts.at(index);
    });
}
