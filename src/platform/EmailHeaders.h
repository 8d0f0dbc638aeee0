#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <memory>

class EmailHeaders;
using EmailHeadersPtr = std::shared_ptr<EmailHeaders>;

// The header fields of an Internet mail message (RFC 5322), read from the header block as
// received. Folded fields are unfolded (the line breaks go, the blanks after them stay);
// values stay bytes, encoded words included. Names compare without regard to letter case.
// A line that is neither a field nor a continuation is passed over.
class EmailHeaders {
public:
    EmailHeaders();
    // The header block, or a whole message: reading stops at the first empty line.
    explicit EmailHeaders(const QByteArray& source);

    int Count() const { return int(myFields.size()); }
    QByteArray Name(int index) const;  // "" outside 0..Count-1
    QByteArray Value(int index) const; // "" outside 0..Count-1
    // The first field of that name; "" when there is none.
    QByteArray Value(const QByteArray& name) const;
    // Every field of that name, in message order.
    QList<QByteArray> Values(const QByteArray& name) const;
    bool Contains(const QByteArray& name) const;
    // Name and value of each field, in message order.
    const QList<QPair<QByteArray, QByteArray>>& Fields() const { return myFields; }
    // The header block as received, up to and including the empty line that ends it.
    QByteArray Source() const { return mySource; }
    // Bytes of the message that the header block takes, the empty line included.
    qsizetype Length() const { return mySource.size(); }

private:
    QList<QPair<QByteArray, QByteArray>> myFields;
    QByteArray mySource;
};
