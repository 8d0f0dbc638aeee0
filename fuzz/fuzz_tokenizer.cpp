// Feeds arbitrary bytes to the tokenizer as a server stream, the way the receive loop does:
// a line up to CR LF, then while the response awaits a literal exactly that many bytes and the
// next line; then the next response. Every element of each response is read.
#include "imap/engine/IMAPModule.h"
#include "imap/engine/IMAPResponse.h"
#include "platform/SystemLog.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The next line without its CR LF; a last line without one runs to the end.
QByteArray nextLine(const QByteArray& stream, qsizetype& at) {
    qsizetype end = stream.indexOf("\r\n", at);
    const qsizetype next = end < 0 ? stream.size() : end + 2;
    if (end < 0)
        end = stream.size();
    const QByteArray line = stream.mid(at, end - at);
    at = next;
    return line;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

void walk(IMAPAtom& atom, int depth) {
    check(depth <= IMAPAtom::MaxDepth + 1);
    (void)atom.Fields();
    (void)atom.Text();
    for (const IMAPAtomPtr& child : atom.Children()) {
        check(child != nullptr);
        walk(*child, depth + 1);
    }
}

void read(IMAPResponse& response) {
    check(response.Length() == 0 && !response.Incomplete());
    (void)response.IsTagged();
    (void)response.IsUntagged();
    (void)response.IsContinuation();
    (void)response.Tag();
    (void)response.Key();
    (void)response.Number();
    (void)response.IsOK();
    (void)response.Text();
    walk(response, 0);
    // What the routing does with FETCH data, and destructive reading to the end.
    while (response.Count() > 0) {
        IMAPAtomPtr item = response.Pop();
        check(item != nullptr);
        if (item->kind() == IMAPAtom::Kind::List) {
            try {
                (void)IMAPModule::UIDFromResponse(*item);
            } catch (const RuntimeException&) {
                // A UID without a value fails into the caller by design.
            }
            while (item->Count() > 0)
                (void)IMAPModule::DecodeHeader(item->Pop()->Text());
        }
    }
    (void)response.Pop(); // logged, never a crash
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SystemLog::SetSyslogEnabled(false);
    SystemLog::SetSink([](const QString& line) { check(!line.isEmpty()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray stream(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype at = 0;
    while (at < stream.size()) {
        IMAPResponse response(nextLine(stream, at));
        while (response.Incomplete()) {
            check(response.Length() >= 0 && response.Length() <= IMAPAtom::MaxLiteralSize);
            if (stream.size() - at < response.Length())
                return 0; // the stream ends inside a literal
            const QByteArray literal = stream.mid(at, response.Length());
            at += response.Length();
            response.Add(literal, nextLine(stream, at));
        }
        read(response);
    }
    return 0;
}
