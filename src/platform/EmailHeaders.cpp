#include "platform/EmailHeaders.h"

#include <cstring>
#include <limits>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The places of a value once the blanks around it (and a CR before the line end) are gone.
void trim(const char* text, qsizetype& start, qsizetype& end) {
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && (isBlank(text[end - 1]) || text[end - 1] == '\r'))
        --end;
}

bool sameNameAscii(const char* a, qsizetype size, const QByteArray& b) {
    if (size != b.size())
        return false;
    return QByteArrayView(a, size).compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

EmailHeaders::EmailHeaders() = default;

EmailHeaders::EmailHeaders(const QByteArray& source) {
    // Places are kept as 32-bit offsets: a header block is far smaller than 4 GiB (and the
    // literals that carry one are limited to 64 MiB); anything beyond that is not read.
    const qsizetype size = std::min<qsizetype>(source.size(), std::numeric_limits<qint32>::max());
    const char* text = source.constData();
    // One record per line at most, reserved at once so the list never grows past that.
    qsizetype lines = 1;
    for (const char* at = text;
         (at = static_cast<const char*>(std::memchr(at, '\n', size_t(text + size - at)))); ++at)
        ++lines;
    myFields.reserve(lines);

    qsizetype at = 0;
    bool open = false;
    Field field{};
    qsizetype valueStart = 0, valueEnd = 0; // of the open field's value in the source
    QByteArray folded;                      // the open field's value when it spans lines
    bool isFolded = false;
    auto finish = [&] {
        if (!open)
            return;
        open = false;
        if (!isFolded) {
            qsizetype start = valueStart, end = valueEnd;
            trim(text, start, end);
            field.valueAt = quint32(start);
            field.valueSize = quint32(end - start);
            field.unfolded = 0;
        } else {
            qsizetype start = 0, end = folded.size();
            trim(folded.constData(), start, end);
            field.valueAt = quint32(myUnfolded.size());
            field.valueSize = quint32(end - start);
            field.unfolded = 1;
            myUnfolded.append(folded.constData() + start, end - start);
            folded.clear();
        }
        myFields.append(field);
    };
    while (at < size) {
        const char* lf = static_cast<const char*>(std::memchr(text + at, '\n', size_t(size - at)));
        const qsizetype full = lf ? lf - text + 1 - at : size - at;
        qsizetype bare = lf ? full - 1 : full;
        if (lf && bare > 0 && text[at + bare - 1] == '\r')
            --bare;
        const qsizetype lineStart = at;
        at += full;
        if (bare == 0)
            break; // the end of the header block
        if (isBlank(text[lineStart])) {
            if (open) {
                // Unfolded: the line break goes, the blanks stay.
                if (!isFolded) {
                    folded = QByteArray(text + valueStart, valueEnd - valueStart);
                    isFolded = true;
                }
                folded.append(text + lineStart, bare);
            }
            continue;
        }
        finish();
        const char* colonAt = static_cast<const char*>(std::memchr(text + lineStart, ':', size_t(bare)));
        const qsizetype colon = colonAt ? colonAt - (text + lineStart) : -1;
        // A field name is printable ASCII without blanks; anything else is no field.
        bool valid = colon > 0;
        for (qsizetype i = 0; valid && i < colon; ++i) {
            const uchar c = uchar(text[lineStart + i]);
            valid = c > 32 && c < 127;
        }
        if (!valid)
            continue;
        field = Field{quint32(lineStart), quint32(colon), 0, 0, 0};
        valueStart = lineStart + colon + 1;
        valueEnd = lineStart + bare;
        isFolded = false;
        open = true;
    }
    finish();
    mySource = source.left(at);
    myFields.squeeze();
}

QByteArray EmailHeaders::NameOf(const Field& field) const {
    return QByteArray(mySource.constData() + field.nameAt, field.nameSize);
}

QByteArray EmailHeaders::ValueOf(const Field& field) const {
    const QByteArray& from = field.unfolded ? myUnfolded : mySource;
    return QByteArray(from.constData() + field.valueAt, field.valueSize);
}

bool EmailHeaders::NameIs(const Field& field, const QByteArray& name) const {
    return sameNameAscii(mySource.constData() + field.nameAt, field.nameSize, name);
}

QList<QPair<QByteArray, QByteArray>> EmailHeaders::Fields() const {
    QList<QPair<QByteArray, QByteArray>> fields;
    fields.reserve(myFields.size());
    for (const Field& field : myFields)
        fields.append({NameOf(field), ValueOf(field)});
    return fields;
}

QByteArray EmailHeaders::Name(int index) const {
    return index >= 0 && index < myFields.size() ? NameOf(myFields.at(index)) : QByteArray();
}

QByteArray EmailHeaders::Value(int index) const {
    return index >= 0 && index < myFields.size() ? ValueOf(myFields.at(index)) : QByteArray();
}

QByteArray EmailHeaders::Value(const QByteArray& name) const {
    for (const Field& field : myFields)
        if (NameIs(field, name))
            return ValueOf(field);
    return {};
}

QList<QByteArray> EmailHeaders::Values(const QByteArray& name) const {
    QList<QByteArray> values;
    for (const Field& field : myFields)
        if (NameIs(field, name))
            values.append(ValueOf(field));
    return values;
}

bool EmailHeaders::Contains(const QByteArray& name) const {
    for (const Field& field : myFields)
        if (NameIs(field, name))
            return true;
    return false;
}
