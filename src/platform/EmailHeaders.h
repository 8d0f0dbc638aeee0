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
    // Name and value of each field, in message order (made when asked for).
    QList<QPair<QByteArray, QByteArray>> Fields() const;
    // The header block as received, up to and including the empty line that ends it.
    QByteArray Source() const { return mySource; }
    // Bytes of the message that the header block takes, the empty line included.
    qsizetype Length() const { return mySource.size(); }

private:
    // A field as places in the source (or, for a folded value, in myUnfolded): sixteen bytes a
    // field, however short its line, instead of two byte arrays of its own.
    struct Field {
        quint32 nameAt;
        quint32 nameSize;
        quint32 valueAt;
        quint32 valueSize : 31;
        quint32 unfolded : 1;
    };
    QByteArray NameOf(const Field& field) const;
    QByteArray ValueOf(const Field& field) const;
    bool NameIs(const Field& field, const QByteArray& name) const;

    QList<Field> myFields;
    QByteArray mySource;
    QByteArray myUnfolded; // folded values, their line breaks taken out, one after another
};
