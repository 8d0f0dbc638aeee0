#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class IMAPResponse;

// The answer to a whole-mailbox listing, cut into responses the way the receive loop hands
// them to the tokenizer: the first line, then per literal its content and the line after it.
// Read from the file named by VANTLER_BENCH_LISTING (the private Dovecot's answer, recorded
// by bench/run.sh), else generated deterministically in the same shape.
struct RecordedResponse {
    QByteArray first;
    QList<QPair<QByteArray, QByteArray>> parts; // literal, line after it
};

// Chooses how FETCH answers are read for one benchmark run: range(0) 1 the flat path, 0 the
// element tree; the label names it. Back to the flat path (the default) when it goes.
class FetchPath {
public:
    explicit FetchPath(int flat);
    ~FetchPath();
    const char* Name() const { return myFlat ? "flat" : "tree"; }

private:
    bool myFlat;
};

class RecordedListing {
public:
    static const RecordedListing& Get();

    QList<RecordedResponse> responses; // untagged FETCH responses only
    qint64 bytes = 0;                  // their bytes on the wire, CR LF included
    QString source;

    // One response made as the receive loop makes it: the first line, then Add for each literal.
    static std::unique_ptr<IMAPResponse> Tokenize(const RecordedResponse& response);

    // Splits a recorded answer; the tagged reply and anything after it are left out.
    static RecordedListing Cut(const QByteArray& data);
    // A listing of `count` messages in Dovecot's form, about one in ten with a literal.
    static QByteArray Generate(int count);
};
