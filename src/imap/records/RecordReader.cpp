/*
 * Implements the reading steps. Take, TextOf and ViewOf turn an absent element into a
 * NilObjectException for the caller's guard. Numbers come from their leading digits through a
 * saturating scan, so no run of digits overflows. The logging overloads turn an out-of-range value
 * into 0 with a line naming the caller.
 */
#include "imap/records/RecordReader.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"

#include <cstring>
#include <limits>

namespace {

// The run of decimal digits at the start of a text, its value saturated just above
// UINT32_MAX so an overlong run cannot overflow.
quint64 LeadingNumber(QByteArrayView text) {
    constexpr quint64 cap = quint64(std::numeric_limits<quint32>::max()) + 1;
    quint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + quint64(c - '0');
        // Holding value at cap (UINT32_MAX + 1) keeps value * 10 well inside 64 bits; any longer
        // run reads as cap, which both UInt32 and Int32 reject.
        if (value > cap)
            value = cap;
    }
    return value;
}

// Only the first 40 bytes of the text reach the log, so an overlong number cannot flood it.
void LogOutOfRange(QByteArrayView text, const char* where) {
    IMAPModule::HandleError(
        OutOfBoundsException(
            QStringLiteral("number out of range: ") +
            IMAPModule::Loggable(text.first(qMin(text.size(), qsizetype(40))).toByteArray())),
        QString::fromUtf8(where));
}

} // namespace

IMAPAtomPtr RecordReader::Take(const IMAPAtomPtr& from) {
    if (!from)
        throw NilObjectException(QStringLiteral("missing element"));
    return Take(*from);
}

IMAPAtomPtr RecordReader::Take(IMAPAtom& from) {
    IMAPAtomPtr next = from.Pop();
    if (!next)
        throw NilObjectException(QStringLiteral("missing element"));
    return next;
}

QByteArray RecordReader::TextOf(const IMAPAtomPtr& atom) {
    if (!atom)
        throw NilObjectException(QStringLiteral("missing element"));
    return atom->Text();
}

QByteArrayView RecordReader::ViewOf(const IMAPAtomPtr& atom) {
    if (!atom)
        throw NilObjectException(QStringLiteral("missing element"));
    return atom->View();
}

bool RecordReader::SameName(QByteArrayView a, QByteArrayView b) {
    // ASCII letters only, as QByteArray's case-insensitive compare.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char x = a[i];
        const char y = b[i];
        // Bytes match when equal, or when OR-ing 0x20 gives the same letter: 'A' and 'a' match,
        // but '@' (0x40) and '`' (0x60) do not, since 0x60 lies outside a..z.
        if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
            return false;
    }
    return true;
}

std::optional<quint32> RecordReader::UInt32(QByteArrayView text) {
    const quint64 value = LeadingNumber(text);
    if (value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return quint32(value);
}

quint32 RecordReader::UInt32(QByteArrayView text, const char* where) {
    const std::optional<quint32> value = UInt32(text);
    if (!value) {
        LogOutOfRange(text, where);
        return 0;
    }
    return *value;
}

qint32 RecordReader::Int32(QByteArrayView text, const char* where) {
    const quint64 value = LeadingNumber(text);
    // The unsigned scan never reads a sign, so "-5" gives 0 and "2147483648", above INT32_MAX, is
    // logged as 0.
    if (value > quint64(std::numeric_limits<qint32>::max())) {
        LogOutOfRange(text, where);
        return 0;
    }
    return qint32(value);
}

std::optional<double> RecordReader::Double(QByteArrayView text) {
    // Whole numbers up to 2^53 are exact as a double; a longer run of digits does not fit.
    constexpr quint64 largest = quint64(1) << 53;
    quint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + quint64(c - '0');
        // Returning once past 2^53 also keeps value * 10 from overflowing.
        if (value > largest)
            return std::nullopt;
    }
    return double(value);
}

double RecordReader::Double(QByteArrayView text, const char* where) {
    // Logged and read as 0, like the other numbers, instead of as a value no one sent.
    const std::optional<double> value = Double(text);
    if (!value) {
        LogOutOfRange(text, where);
        return 0;
    }
    return *value;
}

qsizetype RecordReader::LastPlace(QByteArrayView text, QByteArrayView what) {
    // Scanning back from the last start that fits finds the rightmost match; when what is longer
    // than text the loop never runs.
    for (qsizetype i = text.size() - what.size(); i >= 0; --i)
        if (std::memcmp(text.data() + i, what.data(), size_t(what.size())) == 0)
            return i;
    return -1;
}
