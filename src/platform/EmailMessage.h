#pragma once

#include "platform/EmailHeaders.h"

#include <QByteArray>
#include <memory>

class EmailMessage;
using EmailMessagePtr = std::shared_ptr<EmailMessage>;

// An Internet mail message: its raw source exactly as received (line ends, 8-bit bytes and
// all, never converted), and its header fields parsed from that source.
class EmailMessage {
public:
    EmailMessage();
    explicit EmailMessage(const QByteArray& source);

    // Replaces the message; the header fields are read again.
    void SetSource(const QByteArray& source);
    QByteArray Source() const { return mySource; }
    QByteArray RawSource() const { return mySource; }     // the same bytes, under the name writers use
    EmailHeadersPtr Headers() const { return myHeaders; } // never nullptr
    // What follows the header block and its empty line; "" when there is none.
    QByteArray Body() const { return mySource.mid(myHeaders->Length()); }

    // Convenience: the first field of these names, unfolded, encoded words left as they are.
    QByteArray Subject() const { return myHeaders->Value("Subject"); }
    QByteArray From() const { return myHeaders->Value("From"); }
    QByteArray MessageID() const { return myHeaders->Value("Message-ID"); }
    QByteArray Date() const { return myHeaders->Value("Date"); }

private:
    QByteArray mySource;
    EmailHeadersPtr myHeaders;
};
