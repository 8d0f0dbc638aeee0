#include "imap/records/MailboxName.h"

#include "imap/engine/IMAPModule.h"

#include <QList>

namespace {

bool printable(char16_t c) {
    return c >= 0x20 && c <= 0x7e;
}

// The modified base64 alphabet: "," takes the place of "/"; there is no padding.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

const char base64Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

// The UTF-16 units between "&" and "-"; nothing when they are not a whole number of units, a
// letter is outside the alphabet, or the bits that fill the last letter are not zero.
std::optional<QList<char16_t>> decodeShift(QByteArrayView letters) {
    QList<char16_t> units;
    quint32 bits = 0;
    int count = 0;
    for (const char c : letters) {
        const int value = base64Value(c);
        if (value < 0)
            return std::nullopt;
        bits = (bits << 6) | quint32(value);
        count += 6;
        if (count >= 16) {
            count -= 16;
            units.append(char16_t(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    if (count >= 6 || bits != 0)
        return std::nullopt;
    return units;
}

// Surrogates pair up, and nothing that could be written as itself hides in base64.
bool wellFormed(const QList<char16_t>& units) {
    for (qsizetype i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (printable(u))
            return false;
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 >= units.size() || !QChar::isLowSurrogate(units[i + 1]))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(u)) {
            return false;
        }
    }
    return true;
}

void appendShift(QByteArray& out, const QList<char16_t>& units) {
    out += '&';
    quint32 bits = 0;
    int count = 0;
    for (const char16_t u : units) {
        bits = (bits << 16) | u;
        count += 16;
        while (count >= 6) {
            count -= 6;
            out += base64Letters[(bits >> count) & 0x3f];
        }
        bits &= (1u << count) - 1;
    }
    if (count > 0)
        out += base64Letters[(bits << (6 - count)) & 0x3f];
    out += '-';
}

} // namespace

std::optional<QString> MailboxName::Decode(QByteArrayView wire) {
    QString name;
    name.reserve(wire.size());
    qsizetype i = 0;
    while (i < wire.size()) {
        const char c = wire[i];
        if (!printable(uchar(c)))
            return std::nullopt;
        if (c != '&') {
            name += QLatin1Char(c);
            ++i;
            continue;
        }
        const qsizetype end = wire.indexOf('-', i + 1);
        if (end < 0)
            return std::nullopt;
        if (end == i + 1) {
            name += u'&';
        } else {
            const std::optional<QList<char16_t>> units = decodeShift(wire.sliced(i + 1, end - i - 1));
            if (!units || !wellFormed(*units))
                return std::nullopt;
            name.append(reinterpret_cast<const QChar*>(units->constData()), units->size());
        }
        i = end + 1;
    }
    return name;
}

QByteArray MailboxName::Encode(const QString& name) {
    QByteArray wire;
    wire.reserve(name.size());
    QList<char16_t> run;
    for (const QChar qc : name) {
        const char16_t c = qc.unicode();
        if (!printable(c)) {
            run.append(c);
            continue;
        }
        if (!run.isEmpty()) {
            appendShift(wire, run);
            run.clear();
        }
        wire += char(c);
        if (c == u'&')
            wire += '-';
    }
    if (!run.isEmpty())
        appendShift(wire, run);
    return wire;
}

QString MailboxName::Shown(const QByteArray& wire) {
    if (const std::optional<QString> name = Decode(wire))
        return *name;
    IMAPModule::HandleError(UnsupportedFormatException(
                                QStringLiteral("A mailbox name that is no modified UTF-7 is kept as sent: ") +
                                IMAPModule::Loggable(wire)),
                            QStringLiteral("MailboxName.Shown"));
    return QString::fromUtf8(wire);
}

bool MailboxName::Matches(const QByteArray& wire, const QString& wanted) {
    // INBOX is the one name IMAP compares without regard to letter case.
    if (wanted.compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0)
        return wire.compare("INBOX", Qt::CaseInsensitive) == 0;
    // A name stored in its encoded form (as earlier versions offered it) still matches. Not through
    // Shown: a server that lists its names in UTF-8 would log a line per name on every check.
    const std::optional<QString> decoded = Decode(wire);
    return (decoded && *decoded == wanted) || QString::fromUtf8(wire) == wanted;
}
