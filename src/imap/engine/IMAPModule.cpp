/*
 * Implements the kit's error log and its protocol text helpers. A failure caught by Guard reaches
 * LogFailure, which maps standard exceptions onto kit kinds and passes them to HandleError;
 * HandleError names the kind through ErrorType and writes one system log line. The text helpers
 * quote and escape strings, undo escapes, split mailbox paths by a delimiter, and cut or clean
 * server text before it is logged. Most of them run under Guard, so a failure inside yields an
 * empty result. UIDFromResponse removes the UID pair from the FETCH list it is given.
 */
#include "imap/engine/IMAPModule.h"

#include "imap/engine/IMAPAtom.h"
#include "platform/SystemLog.h"

void IMAPModule::HandleError(const RuntimeException& err, const QString& where) {
    QString text;
    // With an empty message the parenthesised part is left out.
    if (!err.Message().isEmpty())
        text = ErrorType(err) + QStringLiteral(" error. An unexpected condition was encountered at ") +
               where + QStringLiteral(". (") + err.Message() + QStringLiteral(")");
    else
        text = ErrorType(err) + QStringLiteral(" error An unexpected condition was encountered at ") + where +
               QStringLiteral(".");
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" Quorvane ") + text);
}

QString IMAPModule::ErrorType(const RuntimeException& err) {
    const RuntimeException* e = &err;
// Each kind derives directly from RuntimeException, so at most one test can match; a plain
// RuntimeException matches none and falls through to the base name.
#define VANTLER_KIND(Name)                                                                                   \
    if (dynamic_cast<const Name*>(e))                                                                        \
        return QStringLiteral(#Name);
    VANTLER_KIND(IllegalCastException)
    VANTLER_KIND(KeyNotFoundException)
    VANTLER_KIND(NilObjectException)
    VANTLER_KIND(OutOfBoundsException)
    VANTLER_KIND(OutOfMemoryException)
    VANTLER_KIND(RegExException)
    VANTLER_KIND(RegExSearchPatternException)
    VANTLER_KIND(ShellNotRunningException)
    VANTLER_KIND(StackOverflowException)
    VANTLER_KIND(TypeMismatchException)
    VANTLER_KIND(UnsupportedFormatException)
#undef VANTLER_KIND
    return QStringLiteral("RuntimeException");
}

void IMAPModule::LogFailure(const char* where, std::exception_ptr failure) {
    const QString context = QString::fromUtf8(where);
    try {
        // Rethrowing the stored failure lets ordinary catch clauses sort it by type;
        // std::out_of_range comes before std::exception because it derives from it.
        std::rethrow_exception(failure);
    } catch (const RuntimeException& e) {
        HandleError(e, context);
    } catch (const std::bad_alloc&) {
        // bad_alloc carries no useful message, so the logged kind has none.
        HandleError(OutOfMemoryException(), context);
    } catch (const std::out_of_range& e) {
        HandleError(OutOfBoundsException(QString::fromUtf8(e.what())), context);
    } catch (const std::exception& e) {
        HandleError(RuntimeException(QString::fromUtf8(e.what())), context);
    } catch (...) {
        HandleError(RuntimeException(), context);
    }
}

QString IMAPModule::Loggable(const QByteArray& text) {
    // The 40-byte cut can split a UTF-8 sequence; fromUtf8 then turns the broken tail into a
    // replacement character rather than a control.
    QByteArray shown = text.left(40);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    // C1 controls and the Unicode line and paragraph separators can break a line as well.
    QString decoded = QString::fromUtf8(shown);
    for (QChar& c : decoded) {
        const char16_t u = c.unicode();
        // Bytes 0x80 to 0x9F alone are no valid UTF-8, so C1 controls appear here only from
        // two-byte sequences such as C2 85.
        if ((u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            c = u'?';
    }
    return decoded;
}

QByteArray IMAPModule::CutAtCharacter(const QByteArray& text, qsizetype most) {
    if (text.size() <= most)
        return text;
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(text.at(at)); };
    if ((byte(most) & 0xc0) != 0x80)
        return text.left(most); // the first byte left out starts a character of its own
    qsizetype cut = most;
    // Within the last three bytes kept, a lead byte whose sequence runs past the cut.
    for (qsizetype at = most - 1; at >= 0 && at >= most - 3; --at) {
        const unsigned char lead = byte(at);
        if ((lead & 0xc0) == 0x80)
            continue; // a continuation byte: its lead comes earlier
        // With "a\xC3\xA9" and most 2, byte 2 continues a sequence, the lead C3 at 1 needs 2
        // bytes, 1 + 2 > 2, so the cut moves to 1 and gives "a".
        const qsizetype length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        // A lead byte whose sequence fits, or no lead within three bytes, keeps the cut at most.
        if (at + length > most)
            cut = at;
        break;
    }
    return text.left(cut);
}

bool IMAPModule::HoldsLineBreakOrNul(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

QByteArray IMAPModule::Quote(const QByteArray& text, bool escape) {
    return Guard("IMAPModule.Quote", [&] {
        // A quoted string cannot carry these, and a CR or LF would end the command line early.
        for (const char c : text)
            if (c == '\r' || c == '\n' || c == '\0')
                throw UnsupportedFormatException(QStringLiteral("CR, LF or NUL refused in a quoted string"));
        QByteArray quoted;
        quoted.reserve(text.size() + 2);
        quoted += '"';
        // With escape false, quotes and backslashes pass as they stand.
        quoted += escape ? EscapeQuotes(text) : text;
        quoted += '"';
        return quoted;
    });
}

QByteArray IMAPModule::EscapeQuotes(const QByteArray& text) {
    return Guard("IMAPModule.EscapeQuotes", [&] {
        QByteArray escaped;
        escaped.reserve(text.size() + 8);
        for (const char c : text) {
            if (c == '\\' || c == '"')
                escaped += '\\';
            escaped += c;
        }
        return escaped;
    });
}

QByteArray IMAPModule::FixQuotes(const QByteArray& text) {
    return Guard("IMAPModule.FixQuotes", [&] {
        QByteArray fixed = text;
        // Without a backslash there is nothing to undo and the copy goes back as is.
        if (!fixed.contains('\\'))
            return fixed;
        // Two passes, left to right over non-overlapping pairs: "\\" first, then "\"".
        fixed.replace("\\\\", "\\");
        fixed.replace("\\\"", "\"");
        return fixed;
    });
}

QByteArray IMAPModule::GetBefore(const QByteArray& text, const QByteArray& separator) {
    return Guard("IMAPModule.GetBefore", [&] {
        const qsizetype at = text.indexOf(separator);
        return at < 0 ? QByteArray() : text.left(at);
    });
}

QByteArray IMAPModule::NameFromPath(const QByteArray& path, const QByteArray& delimiter) {
    return Guard("IMAPModule.NameFromPath", [&] {
        if (delimiter.isEmpty())
            return path;
        QByteArray rest = path;
        // One trailing delimiter is dropped, so "A/B/" with "/" reads as "A/B".
        if (rest.endsWith(delimiter))
            rest.chop(delimiter.size());
        const qsizetype at = rest.lastIndexOf(delimiter);
        // "A/B/C" with "/" gives "C"; a path without the delimiter is its own name.
        return at < 0 ? rest : rest.mid(at + delimiter.size());
    });
}

QByteArray IMAPModule::ParentMailbox(const QByteArray& path, const QByteArray& delimiter) {
    return Guard("IMAPModule.ParentMailbox", [&] {
        if (delimiter.isEmpty())
            return QByteArray();
        QByteArray rest = path;
        if (rest.endsWith(delimiter))
            rest.chop(delimiter.size());
        const qsizetype at = rest.lastIndexOf(delimiter);
        if (at < 0)
            return QByteArray(); // one level: no parent
        const QByteArray leaf = rest.mid(at + delimiter.size());
        // "/Leaf" is a single level below the delimiter, so it has no parent.
        if (rest.count(delimiter) == 1 && rest.startsWith(delimiter))
            return QByteArray(); // delimiter and leaf
        // "A/B/C" gives 5 - 1 - 1 = 3 bytes, "A/B".
        return rest.left(rest.size() - leaf.size() - delimiter.size());
    });
}

quint32 IMAPModule::UIDFromResponse(IMAPAtom& data) {
    QList<IMAPAtomPtr>& children = data.Children();
    qsizetype at = -1;
    for (qsizetype i = 0; i < children.size(); ++i) {
        // The first child whose text is UID in any case is taken; Text() also makes each checked
        // child own its text.
        if (children.at(i) && children.at(i)->Text().compare("UID", Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return 0;
    // After the key is removed, its value slides into the same index; both leave the list, so
    // later readers of the children do not see them.
    children.removeAt(at);
    if (at >= children.size())
        throw OutOfBoundsException(QStringLiteral("UID without a value"));
    const IMAPAtomPtr value = children.takeAt(at);
    const QByteArray text = value ? value->Text() : QByteArray();
    // Ten digits at most cannot overflow a qulonglong, and 4294967295 is the largest quint32.
    bool digits = !text.isEmpty() && text.size() <= 10;
    for (const char c : text)
        digits = digits && c >= '0' && c <= '9';
    const qulonglong uid = digits ? text.toULongLong() : 0;
    // "0", "4294967296" or a non-digit value is logged and read as 0, the same as no UID.
    if (uid < 1 || uid > 4294967295ULL) {
        HandleError(
            OutOfBoundsException(QStringLiteral("UID \"%1\" out of range, dropped").arg(Loggable(text))),
            QStringLiteral("IMAPModule.UIDFromResponse"));
        return 0;
    }
    return quint32(uid);
}
