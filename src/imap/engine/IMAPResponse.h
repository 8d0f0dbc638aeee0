#pragma once

#include "imap/engine/IMAPAtom.h"

#include <QByteArray>

// The root element of one server response, classified as untagged, tagged or continuation.
class IMAPResponse : public IMAPAtom {
public:
    IMAPResponse();
    // Starts a response with its first line (without CR LF) and parses it.
    explicit IMAPResponse(const QByteArray& firstLine);

    QByteArray Text() override; // remaining non-empty texts joined by one blank; takes nothing

    bool IsUntagged() const;
    bool IsTagged() const;
    bool IsContinuation() const;
    QByteArray Tag() const;
    QByteArray Key() const;
    qint32 Number() const;
    bool IsOK() const;
    bool IsNo() const;
    bool IsBad() const;
    bool IsBye() const;

protected:
    void ParsingComplete() override;

private:
    qint32 myType = 0; // 0 untagged, 1 tagged, 2 continuation
    QByteArray myTag;
    qint32 myNumber = 0;
    QByteArray myKey;
};

using IMAPResponsePtr = std::shared_ptr<IMAPResponse>;
