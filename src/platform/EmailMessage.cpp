/*
 * Keeps the raw bytes and a header set parsed from them; the default constructor gives an empty
 * set, and SetSource replaces both.
 */
#include "platform/EmailMessage.h"

EmailMessage::EmailMessage() : myHeaders(std::make_shared<EmailHeaders>()) {}

EmailMessage::EmailMessage(const QByteArray& source) {
    SetSource(source);
}

void EmailMessage::SetSource(const QByteArray& source) {
    mySource = source;
    myHeaders = std::make_shared<EmailHeaders>(source);
}
