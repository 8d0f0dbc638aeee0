#include "platform/EmailHeaders.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The length of the line that starts at from, with its line end (CR LF or a bare LF), and
// the length without it.
void measureLine(const QByteArray& text, qsizetype from, qsizetype& full, qsizetype& bare) {
    const qsizetype lf = text.indexOf('\n', from);
    if (lf < 0) {
        full = bare = text.size() - from;
        return;
    }
    full = lf + 1 - from;
    bare = lf - from;
    if (bare > 0 && text.at(lf - 1) == '\r')
        --bare;
}

QByteArray trimmed(const QByteArray& value) {
    qsizetype start = 0;
    qsizetype end = value.size();
    while (start < end && isBlank(value.at(start)))
        ++start;
    while (end > start && (isBlank(value.at(end - 1)) || value.at(end - 1) == '\r'))
        --end;
    return value.mid(start, end - start);
}

} // namespace

EmailHeaders::EmailHeaders() = default;

EmailHeaders::EmailHeaders(const QByteArray& source) {
    qsizetype at = 0;
    QByteArray name;
    QByteArray value;
    bool open = false;
    auto finish = [&] {
        if (open)
            myFields.append({name, trimmed(value)});
        open = false;
    };
    while (at < source.size()) {
        qsizetype full = 0, bare = 0;
        measureLine(source, at, full, bare);
        const QByteArray line = source.mid(at, bare);
        at += full;
        if (line.isEmpty())
            break; // the end of the header block
        if (isBlank(line.at(0))) {
            if (open)
                value += line; // unfolded: the line break goes, the blanks stay
            continue;
        }
        finish();
        const qsizetype colon = line.indexOf(':');
        // A field name is printable ASCII without blanks; anything else is no field.
        bool valid = colon > 0;
        for (qsizetype i = 0; valid && i < colon; ++i) {
            const uchar c = uchar(line.at(i));
            valid = c > 32 && c < 127;
        }
        if (!valid)
            continue;
        name = line.left(colon);
        value = line.mid(colon + 1);
        open = true;
    }
    finish();
    mySource = source.left(at);
}

QByteArray EmailHeaders::Name(int index) const {
    return index >= 0 && index < myFields.size() ? myFields.at(index).first : QByteArray();
}

QByteArray EmailHeaders::Value(int index) const {
    return index >= 0 && index < myFields.size() ? myFields.at(index).second : QByteArray();
}

QByteArray EmailHeaders::Value(const QByteArray& name) const {
    for (const auto& field : myFields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    return {};
}

QList<QByteArray> EmailHeaders::Values(const QByteArray& name) const {
    QList<QByteArray> values;
    for (const auto& field : myFields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(field.second);
    return values;
}

bool EmailHeaders::Contains(const QByteArray& name) const {
    for (const auto& field : myFields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
