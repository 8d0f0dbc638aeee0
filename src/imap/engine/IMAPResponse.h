#pragma once

#include "imap/engine/FetchTokens.h"
#include "imap/engine/IMAPAtom.h"

#include <QByteArray>
#include <optional>

// The root element of one server response, classified as untagged, tagged or continuation.
class IMAPResponse : public IMAPAtom {
public:
    IMAPResponse();
    // Starts a response with its first line (without CR LF) and parses it.
    explicit IMAPResponse(const QByteArray& firstLine);

    // A status response (OK, NO, BAD, BYE, PREAUTH): the server's words as written, after the
    // bracketed code. Any other: the remaining non-empty texts joined by one blank. Takes nothing.
    QByteArray Text() override;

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

    // A plain "* n FETCH (...)" answer whose elements have not been built: its tokens, for
    // readers that can take them as they are. nullptr once anything asked for the elements.
    const FetchTokens* FlatFetch() const { return Deferred() ? &myFlat : nullptr; }
    // Whether plain FETCH answers are kept as tokens first (the default). Off, every response
    // builds its elements at once; both ways must read alike, which is what this is for.
    static void SetFlatFetch(bool on);

protected:
    void ParsingComplete(const QByteArray& text, qsizetype textAt) override;
    bool ParseDeferred(const QByteArray& text, const QList<qsizetype>& literalAt,
                       const QList<QByteArray>& literals) override;
    void BuildDeferred() override;

private:
    qint32 myType = 0; // 0 untagged, 1 tagged, 2 continuation
    QByteArray myTag;
    qint32 myNumber = 0;
    QByteArray myKey;
    FetchTokens myFlat;
    std::optional<QByteArray> myStatusWords;
};

using IMAPResponsePtr = std::shared_ptr<IMAPResponse>;
