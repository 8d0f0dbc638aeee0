/*
 * Derives a message row's sender name and address from a display text or an envelope address,
 * strips reply and marker prefixes from subjects, and converts between byte counts and size texts.
 * SizeBytes reads back what SizeText writes, to two decimals, so rows keeping only the size text
 * can still sort by bytes.
 */
#include "checker/MessageTexts.h"

QString MessageTexts::GetName(const QString& from) {
    if (from.trimmed().isEmpty())
        return QStringLiteral("Unknown");
    const qsizetype lt = from.indexOf(u'<');
    // "Name <a@b>" gives "Name" here; a blank part before '<' falls through to the text after the
    // first '>'.
    const QString before = (lt < 0 ? from : from.left(lt)).trimmed();
    if (!before.isEmpty())
        return before;
    const qsizetype gt = from.indexOf(u'>');
    if (gt >= 0) {
        // "<a@b> Name" gives "Name"; "<a@b>" leaves nothing after it and falls back to the address
        // "a@b".
        const qsizetype next = from.indexOf(u'>', gt + 1);
        const QString after = from.mid(gt + 1, next < 0 ? -1 : next - gt - 1).trimmed();
        if (!after.isEmpty())
            return after;
    }
    return GetAddress(from);
}

QString MessageTexts::GetAddress(const QString& from) {
    const qsizetype lt = from.indexOf(u'<');
    if (lt < 0) {
        QString text = from;
        const qsizetype gt = text.indexOf(u'>');
        // Without '<', only the first '>' is removed: "a@b>" gives "a@b".
        if (gt >= 0)
            text.remove(gt, 1);
        return text;
    }
    const qsizetype gt = from.indexOf(u'>', lt + 1);
    return from.mid(lt + 1, gt < 0 ? -1 : gt - lt - 1).trimmed();
}

namespace {

// The one address of a list that carries mailbox and host (or the first one).
MessageAddressPtr FirstAddress(const MessageAddressPtr& from) {
    if (!from)
        return nullptr;
    if (!from->IsContainer())
        return from;
    // A group yields its first member with both mailbox and host, else its first member at all.
    for (const MessageAddressPtr& one : from->Addresses())
        if (one && !one->Mailbox().isEmpty() && !one->Host().isEmpty())
            return one;
    return from->Addresses().isEmpty() ? nullptr : from->Addresses().first();
}

} // namespace

MessageTexts::Sender MessageTexts::SenderOf(const MessageAddressPtr& from) {
    Sender sender;
    const MessageAddressPtr one = FirstAddress(from);
    if (one) {
        // One empty part still builds a text, such as "a@" for mailbox "a" and no host.
        if (!one->Mailbox().isEmpty() || !one->Host().isEmpty())
            sender.address = QString::fromUtf8(one->Mailbox()) + u'@' + QString::fromUtf8(one->Host());
        sender.name = one->PersonalName();
        sender.name.remove(u'"');
        sender.name = sender.name.trimmed();
    }
    if (sender.address.isEmpty())
        sender.address = QStringLiteral("@");
    if (sender.name.isEmpty())
        sender.name = sender.address;
    return sender;
}

QString MessageTexts::CleanSubject(const QString& subject) {
    QString text = subject;
    // The removals run in this order only: "RE: [-] x" becomes "x", but "[-] RE: x" keeps "RE: x".
    if (text.left(4).toUpper() == QLatin1String("RE: "))
        text.remove(0, 4);
    if (text.startsWith(QLatin1String("[-] ")))
        text.remove(0, 4);
    if (text.startsWith(QLatin1String("[--] ")))
        text.remove(0, 5);
    return text;
}

QString MessageTexts::SizeText(double bytes) {
    // The test is strict: exactly 1048576 bytes gives "1024.00 Kb".
    if (bytes > 1048576.0)
        return QString::number(bytes / 1048576.0, 'f', 2) + QLatin1String(" Mb");
    return QString::number(bytes / 1024.0, 'f', 2) + QLatin1String(" Kb");
}

double MessageTexts::SizeBytes(const QString& text) {
    const QStringList fields = text.split(u' ');
    bool ok = false;
    double number = fields.value(0).toDouble(&ok);
    if (!ok)
        number = 0;
    // "2.00 Kb" gives 2 × 1024 = 2048; "1.50 Mb" gives 1572864.
    return number * (fields.value(1) == QLatin1String("Mb") ? 1048576.0 : 1024.0);
}
