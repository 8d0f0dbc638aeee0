/*
 * Builds one FETCH listing per process and hands it to the micro benchmarks. The listing is read
 * from the file named by an environment variable, or else generated, then cut into responses of a
 * first line plus (literal, following line) parts. Get keeps the result in a function-local
 * static, so every benchmark shares one copy. Tokenize replays a response into IMAPResponse as
 * first line plus one Add per part. FetchPath switches IMAPResponse's global fetch path for as
 * long as it lives.
 */
#include "RecordedListing.h"

#include "imap/engine/IMAPResponse.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Leading "{N}" at the end of a line: the literal's length, or -1.
qint64 announced(const QByteArray& line) {
    // Only a line that ends in "}" can announce a literal.
    if (!line.endsWith('}'))
        return -1;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return -1;
    bool ok = false;
    // The slice runs between the braces, so "... BODY {37}" gives 37; "{}" or "{x}" fail
    // toLongLong and give -1.
    const qint64 n = line.mid(open + 1, line.size() - open - 2).toLongLong(&ok);
    return ok ? n : -1;
}

// The tables below are drawn from by pick in Generate; several entries are RFC 2047 encoded words,
// so header decoding has work to do.
const char* const names[] = {"Walter Smith",
                             "Olivia Okafor",
                             "=?UTF-8?Q?=C3=86r=C3=B8sk=C3=B8bing_F=C3=A6rgeri?=",
                             "Kowalski, Noah",
                             "=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?=",
                             "Maria de Vries",
                             "=?ISO-8859-1?Q?Ren=E9_Dupont?="};
const char* const hosts[] = {"example.com", "lists.example.org", "mail.example.net", "shop.example.com"};
const char* const subjects[] = {"Re: budget review",
                                "About the new printer on Thursday",
                                "[kitchen] contract renewal",
                                "=?UTF-8?B?w5xiZXJwcsO8ZnVuZyBkZXIgUmVjaG51bmcgNDI=?=",
                                "Your order #100042 has shipped",
                                "=?UTF-8?Q?Caf=C3=A9_meeting_on_Friday?=",
                                "Fwd: Invoice 7 from Globex"};
// These subjects hold a quote or a CR LF, so Generate sends them only as literals, never quoted.
const char* const literalSubjects[] = {
    "The \"final\" draft of office move",
    "Gr\xc3\xbc\xc3\x9f"
    "e aus M\xc3\xbc"
    "nchen",
    "Minutes of the meeting about the parking garage with Globex and the\r\n"
    " follow-up actions agreed for Wednesday"};
// The empty entry gives "FLAGS ()".
const char* const flags[] = {"\\Seen", "", "\\Answered \\Seen", "\\Flagged \\Seen", "\\Seen"};

} // namespace

const RecordedListing& RecordedListing::Get() {
    // The lambda runs on the first call only, and C++ guarantees that this initialisation happens
    // once, even when several threads call Get.
    static const RecordedListing listing = [] {
        const char* path = std::getenv("VANTLER_BENCH_LISTING");
        QByteArray data;
        QString source;
        // An empty value counts as unset and falls through to the generated listing.
        if (path && *path) {
            QFile file(QString::fromLocal8Bit(path));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", path);
                // Exits rather than go on to time an empty listing.
                std::exit(1);
            }
            data = file.readAll();
            source = QStringLiteral("recorded ") + QString::fromLocal8Bit(path);
        } else {
            data = Generate(100000);
            source = QStringLiteral("generated");
        }
        // The MB figure uses decimal megabytes: 56,000,000 bytes shows as "56.0 MB".
        RecordedListing cut = Cut(data);
        cut.source = source + QStringLiteral(", %1 messages, %2 MB")
                                  .arg(cut.responses.size())
                                  .arg(double(cut.bytes) / 1e6, 0, 'f', 1);
        return cut;
    }();
    return listing;
}

RecordedListing RecordedListing::Cut(const QByteArray& data) {
    RecordedListing out;
    qsizetype pos = 0;
    // Returns false when no CR LF is left, so a last line without one is dropped.
    auto nextLine = [&](QByteArray& line) {
        const qsizetype end = data.indexOf("\r\n", pos);
        if (end < 0)
            return false;
        line = data.mid(pos, end - pos);
        pos = end + 2;
        return true;
    };
    QByteArray line;
    while (nextLine(line)) {
        // The first line that does not start "* " ends the cut; it and everything after it are
        // ignored.
        if (!line.startsWith("* "))
            break; // the tagged reply
        // Recomputed from pos because line holds no CR LF: the response starts its length plus 2
        // bytes back.
        const qsizetype start = pos - line.size() - 2;
        RecordedResponse response;
        response.first = line;
        // Repeats while the latest line announces a literal. A line ending "{12}" takes the next
        // 12 bytes and then the line after them; if that line ends in "{N}" as well, a second part
        // follows.
        for (qint64 n = announced(line); n >= 0; n = announced(line)) {
            // A literal cut short by the end of the data ends the cut, and this unfinished
            // response is not added.
            if (pos + n > data.size())
                return out;
            const QByteArray literal = data.mid(pos, n);
            pos += n;
            if (!nextLine(line))
                return out;
            response.parts.append({literal, line});
        }
        // Counts the lines, their CR LFs and the literal bytes.
        out.bytes += pos - start;
        out.responses.append(std::move(response));
    }
    return out;
}

QByteArray RecordedListing::Generate(int count) {
    // The fixed seed makes the generated bytes the same on every run.
    std::mt19937 rng(20240901);
    // sizeof ratio gives the table's entry count; rng() modulo that count picks an index.
    auto pick = [&](auto& table) { return table[rng() % (sizeof(table) / sizeof(table[0]))]; };
    QByteArray out;
    out.reserve(qsizetype(count) * 560);
    for (int n = 1; n <= count; ++n) {
        const QByteArray name = pick(names);
        const QByteArray host = pick(hosts);
        // n % 400 gives 400 distinct mailbox names. The same list fills the from, sender and
        // reply-to fields.
        const QByteArray from =
            "((\"" + name + "\" NIL \"user" + QByteArray::number(n % 400) + "\" \"" + host + "\"))";
        const bool literal = rng() % 10 == 0;
        QByteArray subject;
        if (literal) {
            const QByteArray text = pick(literalSubjects);
            // The count is the text's byte length, so a literal containing CR LF still reads back
            // whole through Cut.
            subject = "{" + QByteArray::number(text.size()) + "}\r\n" + text;
        } else {
            subject = QByteArray("\"") + pick(subjects) + "\"";
        }
        // The envelope runs date, subject, from, sender, reply-to, to, cc (one in five), bcc NIL,
        // in-reply-to (one in three) and message-id. RFC822.SIZE falls in 800 to 4799.
        out +=
            "* " + QByteArray::number(n) + " FETCH (UID " + QByteArray::number(n) + " FLAGS (" + pick(flags) +
            ") INTERNALDATE \"02-Jun-2021 03:40:22 +0000\" RFC822.SIZE " +
            QByteArray::number(800 + int(rng() % 4000)) + " ENVELOPE (\"Wed, 02 Jun 2021 03:40:22 +0000\" " +
            subject + " " + from + " " + from + " " + from +
            " ((\"Bench User\" NIL \"bench\" \"example.org\")) " +
            (rng() % 5 == 0 ? QByteArray("((NIL NIL \"rosa.nakamura\" \"university.example.edu\"))")
                            : "NIL") +
            " NIL " +
            (rng() % 3 == 0 ? "\"<" + QByteArray::number(n - 1) + ".1622605222@mail.example.org>\"" : "NIL") +
            " \"<" + QByteArray::number(n) + ".1622605222.911feb14@mail.example.org>\"))\r\n";
    }
    // The tagged reply at the end is where Cut stops.
    out += "a3 OK Fetch completed.\r\n";
    return out;
}

FetchPath::FetchPath(int flat) : myFlat(flat != 0) {
    // The setting is process-wide, not per object.
    IMAPResponse::SetFlatFetch(myFlat);
}

FetchPath::~FetchPath() {
    // Restores the flat path whatever was set before the object was made.
    IMAPResponse::SetFlatFetch(true);
}

std::unique_ptr<IMAPResponse> RecordedListing::Tokenize(const RecordedResponse& r) {
    auto response = std::make_unique<IMAPResponse>(r.first);
    // Parts go in recorded order, one Add per literal.
    for (const auto& [literal, rest] : r.parts)
        response->Add(literal, rest);
    return response;
}
