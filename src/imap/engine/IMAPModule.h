#pragma once

#include "imap/engine/IMAPErrors.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

class IMAPAtom;

// Text helpers shared by the IMAP kit's classes, and the kit's error log.
// Protocol text stays bytes (QByteArray) until it is shown.
namespace IMAPModule {

// The text as a protocol quoted string, backslashes and quotes escaped when escape is true.
// A text holding CR, LF or NUL cannot be a quoted string and could end a command line early:
// it is refused with a log line ("IMAPModule.Quote") and the result is "".
QByteArray Quote(const QByteArray& text, bool escape);
QByteArray EscapeQuotes(const QByteArray& text);
QByteArray FixQuotes(const QByteArray& text);
QByteArray GetBefore(const QByteArray& text, const QByteArray& separator);
QByteArray NameFromPath(const QByteArray& path, const QByteArray& delimiter);
QByteArray ParentMailbox(const QByteArray& path, const QByteArray& delimiter);

// Takes the UID pair out of a FETCH data list; 0 when there is none. No catch-all:
// a "UID" without a value fails into the caller. A value outside 1..4294967295 is logged and
// read as 0.
quint32 UIDFromResponse(IMAPAtom& data);

// One system log line for a caught failure: "<long time> Quorvane <kind> error. An unexpected
// condition was encountered at <where>. (<message>)", or the shorter form without a message.
void HandleError(const RuntimeException& err, const QString& where);
QString ErrorType(const RuntimeException& err);

// Server text shown in a log line: at most 40 bytes, control characters (C0, DEL, C1) and the
// Unicode line and paragraph separators replaced by "?". Every server text logged goes through it.
QString Loggable(const QByteArray& text);
// At most `most` bytes of the text, cut before a UTF-8 sequence that would not fit whole, so a
// shown text never ends in half a character. Bytes that are no UTF-8 are cut where they fall.
QByteArray CutAtCharacter(const QByteArray& text, qsizetype most);
// CR, LF and NUL would end or break a command line.
bool HoldsLineBreakOrNul(const QByteArray& text);

// Encoded-word header decoding (RFC 2047): whitespace between adjacent encoded words goes,
// each word is decoded by its own bytes, words that decoding produces are decoded again (a
// bounded number of times). Text around the words reads as UTF-8 when valid, else Latin-1, as
// does a word in a charset the text decoders do not know. Returns its input when it fails.
QString DecodeHeader(const QByteArray& text);
// Whether DecodeHeader gives the text back as it is: ASCII without the "=?" that starts an
// encoded word.
bool DecodesToItself(QByteArrayView text);
// Maps a charset name from a header onto one the text decoders know.
QByteArray FormatCharset(const QByteArray& charset);

// Runs a method body under the kit's catch-all: any failure is logged with the context
// ("Class.Method") and the method returns the default of its result type.
void LogFailure(const char* where, std::exception_ptr failure);

template <typename F> auto Guard(const char* where, F&& body) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    try {
        return body();
    } catch (...) {
        LogFailure(where, std::current_exception());
    }
    if constexpr (!std::is_void_v<R>)
        return R{};
}

} // namespace IMAPModule
