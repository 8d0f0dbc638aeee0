#pragma once

#include "imap/engine/IMAPAtom.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <memory>
#include <optional>

class MessageStructure;
using MessageStructurePtr = std::shared_ptr<MessageStructure>;

// The MIME part tree of a message from a FETCH body structure. Each node has its IMAP section
// number ("" for the top, then 1, 2, 1.1, ...); a multipart node has child parts.
class MessageStructure {
public:
    using Parameters = QList<QPair<QByteArray, QByteArray>>; // name, value; in the order sent

    // Nesting below this many levels is not read; a hostile structure cannot exhaust the stack.
    static constexpr int MaxDepth = 32;

    MessageStructure(const IMAPAtomPtr& body, const QByteArray& section);
    ~MessageStructure();
    MessageStructure(const MessageStructure&) = delete;
    MessageStructure& operator=(const MessageStructure&) = delete;

    QByteArray BodyType() const { return myType; } // "multipart" for a node with parts
    QByteArray BodySubtype() const { return mySubtype; }
    QByteArray ContentType() const { return myType + '/' + mySubtype; }
    // Absent (nullopt) for a multipart node; present, maybe empty, for a single part.
    const std::optional<Parameters>& BodyParameters() const { return myParameters; }
    // A parameter's value by name, ignoring letter case; "" when there is none.
    QByteArray BodyParameter(const QByteArray& name) const;
    QByteArray BodyEncoding() const { return myEncoding; }
    QByteArray BodyDescription() const { return myDescription; }
    QByteArray BodyID() const { return myID; }
    QByteArray BodySection() const { return mySection; }
    quint32 BodySize() const { return mySize; }
    quint32 LineCount() const { return myLines; } // text parts only
    int Count() const { return int(myParts.size()); }
    MessageStructurePtr Parts(int index) const; // nullptr and a log line outside 0..Count-1
    const QList<MessageStructurePtr>& Parts() const { return myParts; }
    operator QByteArray() const { return mySection; }

private:
    MessageStructure(const IMAPAtomPtr& body, const QByteArray& section, int depth);
    void Read(const IMAPAtomPtr& body, int depth);

    QByteArray mySection;
    QByteArray myType;
    QByteArray mySubtype;
    std::optional<Parameters> myParameters;
    QByteArray myID;
    QByteArray myDescription;
    QByteArray myEncoding;
    quint32 mySize = 0;
    quint32 myLines = 0;
    QList<MessageStructurePtr> myParts;
};
