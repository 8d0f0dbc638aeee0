/*
 * Implements one node of the property-list tree: a dict or array whose entries are kept in ordered
 * maps of type names (types) and value texts (values), with a child node for each dict or array
 * entry, held in children, childrenNames and childByName, which addNode, removeChildNamed and
 * removeElement keep in step. load reads body fields from a PlistLineReader, recursing for nested
 * containers, and render writes the entries back as indented XML; texts are escaped on the way out
 * and decoded on the way in. The typed getters and setters convert between value texts and
 * numbers, booleans and dates, and a getter creates a missing key with its default. Errors are
 * reported into the owning plist through rootClass and never thrown; a node without one reports
 * nothing. Array entries are keyed "0", "1" and so on and numbered again after a removal;
 * MoveFirst, MoveNext and CurrentKey form the cursor used by search and copy.
 */
#include "plist/plistDict.h"

#include "platform/Clipboard.h"
#include "plist/PlistLineReader.h"
#include "plist/plist.h"

#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

namespace {
const QString kDict = QStringLiteral("dict");
const QString kArray = QStringLiteral("array");
const QString kBoolean = QStringLiteral("boolean");
const QString kData = QStringLiteral("data");
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

// Deeper nesting than any settings file has is taken as a broken file, not followed.
constexpr int kMaxDepth = 200;

bool isContainer(const QString& type) {
    return type == kDict || type == kArray;
}

// Element names as property lists use them; anything else on a line is not an element we keep.
bool isTypeName(const QString& name) {
    // The empty name is refused, so a bare "<>" is skipped. For "<string attr=1>" the name checked
    // is "string", the first word.
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-') &&
            c != QLatin1Char('.') && c != QLatin1Char(':'))
            return false;
    }
    return true;
}

QString withoutLeadingBlanks(const QString& text) {
    qsizetype i = 0;
    // Every code up to 32 counts as a blank, so control characters are skipped too, not only XML
    // white space.
    while (i < text.size() && text.at(i).unicode() <= 32)
        ++i;
    return text.mid(i);
}

// An optional sign and at least one digit: "-" alone and "" are not decimal; Remove uses this to
// tell an index from a key.
bool isDecimal(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    if (i >= text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A decimal field of a date text: digits only.
std::optional<int> dateField(const QString& text) {
    // At most nine digits, so toInt cannot overflow: 999999999 still fits an int.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toInt();
}

// A text as an error message may show it: control characters become "?".
QString shown(const QString& text) {
    // Control characters become "?", so a message stays on one line and prints as text.
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20)
            c = QLatin1Char('?');
    }
    return out;
}

QString stripWhitespace(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // isSpace covers blanks, tabs, line breaks and other Unicode spaces: base64 text keeps
        // only its letters, digits and signs.
        if (!c.isSpace())
            out += c;
    }
    return out;
}

std::optional<QString> decodeEntity(const QString& entity) {
    if (entity == QLatin1String("lt"))
        return QStringLiteral("<");
    if (entity == QLatin1String("gt"))
        return QStringLiteral(">");
    if (entity == QLatin1String("amp"))
        return QStringLiteral("&");
    if (entity == QLatin1String("quot"))
        return QStringLiteral("\"");
    if (entity == QLatin1String("apos"))
        return QStringLiteral("'");
    // Named entities are checked first; a numeric one needs "#" and at least one digit.
    if (entity.size() < 2 || entity.at(0) != QLatin1Char('#'))
        return std::nullopt;
    const bool hex = entity.at(1) == QLatin1Char('x') || entity.at(1) == QLatin1Char('X');
    const QString digits = entity.mid(hex ? 2 : 1);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        // Only plain digits, and hex letters after "x", pass: "&#-1;" or "&# 10;" stay as text,
        // while "&#10;" gives a line feed.
        const bool ok = (u >= '0' && u <= '9') || (hex && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')));
        if (!ok)
            return std::nullopt;
    }
    bool ok = false;
    const uint code = digits.toUInt(&ok, hex ? 16 : 10);
    // A reference to a character XML cannot carry is not one (XML readers refuse the file):
    // it is kept as the text it is, so a save never writes that character out raw.
    if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF ||
        (code < 0x20 && code != 0x9 && code != 0xA && code != 0xD))
        return std::nullopt;
    const char32_t c32 = code;
    // A code above 0xFFFF becomes a surrogate pair, so the result may be two QChars long.
    return QString::fromUcs4(&c32, 1);
}
} // namespace

plistDict::plistDict() = default;

plistDict::~plistDict() {
    // Children that someone still holds must not point back at a node that is gone.
    for (const auto& c : children)
        c->parent = nullptr;
}

// --- Node tree ---

std::shared_ptr<plistDict> plistDict::child(const QString& name) {
    // An existing child node is handed back as it is.
    if (const auto found = childByName.value(name))
        return found;
    if (types.contains(name)) {
        AddChild(name); // refuses and reports that the key exists
        return nullptr;
    }
    // A name not yet used becomes a new empty dict entry, so asking for a child adds one; null
    // comes back only when the key already has a type but no node, or the name is refused.
    AddChild(name);
    if (!types.contains(name))
        return nullptr; // refused; AddChild has reported why
    return children.last();
}

std::shared_ptr<plistDict> plistDict::index(qint32 i) const {
    // Looked up by the decimal text of i, so a negative index, one past the end, or a plain
    // element gives null.
    return childByName.value(QString::number(i));
}

void plistDict::AddChild(const QString& name) {
    // Cleared first, so a successful add leaves error false.
    SetError(false, QString());
    if (!acceptKey(name))
        return;
    if (types.contains(name)) {
        SetError(true, QStringLiteral("Child exists: ") + name + QStringLiteral(" already exists"));
        return;
    }
    types.insert(name, kDict);
    addNode(name, false);
    searched.insert(name, false);
}

std::shared_ptr<plistDict> plistDict::addNode(const QString& key, bool array) {
    // An earlier child of the same name is dropped first, so the three child lists keep one entry
    // per name.
    removeChildNamed(key); // one child per name
    auto node = std::make_shared<plistDict>();
    node->name = key;
    node->isArray = array;
    node->parent = this;
    // The new node reports into the same plist as this one.
    node->rootClass = rootClass;
    children.append(node);
    childrenNames.append(key);
    childByName.insert(key, node);
    return node;
}

QString plistDict::GetType(const QString& key) const {
    return types.value(key);
}

qint32 plistDict::count() const {
    return qint32(types.size());
}

bool plistDict::Exists(const QString& key) const {
    return types.contains(key);
}

void plistDict::SetError(bool isError, const QString& message) {
    // A node outside any file reports nothing.
    if (!rootClass)
        return;
    rootClass->error = isError;
    rootClass->errorMessage = message;
    if (isError && rootClass->debug)
        plist::ShowDebugMessage(message);
}

void plistDict::detachFromFile() {
    rootClass = nullptr;
    for (const auto& c : children)
        c->detachFromFile();
}

void plistDict::removeChildNamed(const QString& key) {
    // take() removes the name from the hash and returns the node, or null when there was none,
    // which ends the call.
    const auto node = childByName.take(key);
    if (!node)
        return;
    // Found by its address, not by comparing names.
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        if (children.at(i) == node) {
            children.removeAt(i);
            childrenNames.removeAt(i);
            break;
        }
    }
    // The removed node no longer points up and reports nothing, even if someone still holds it.
    node->parent = nullptr;
    node->detachFromFile();
}

// --- Reader ---

bool plistDict::Load(PlistLineReader* stream, const QString& name, bool isArray, plistDict* parent,
                     plist* rootClass, bool fromFile) {
    // types and values are emptied; indexOf -1 makes the first array element read as "0".
    values.clear();
    types.clear();
    this->name = name;
    this->parent = parent;
    this->rootClass = rootClass;
    this->isArray = isArray;
    indexOf = -1;
    // Without a reader, or with fromFile false, the node only gets its identity and true is
    // returned.
    if (!fromFile || !stream)
        return true;
    return load(stream, 0);
}

// The key of a key element, from the text after its opening tag (a key whose closing tag is on
// a later line keeps the text of this one).
static QString keyText(const QString& rest) {
    // "k</key>" gives "k"; entities in the key are decoded.
    const qsizetype at = rest.indexOf(QLatin1String("</key>"));
    return plistDict::CodeToBrackets(at >= 0 ? rest.left(at) : rest);
}

// Reads fields until this node's end tag and returns true only when it meets it; nested containers
// recurse one level deeper each.
bool plistDict::load(PlistLineReader* in, int depth) {
    const QString endTag = isArray ? QStringLiteral("</array>") : QStringLiteral("</dict>");
    // Optional, so an empty key "<key></key>" still counts as a key, unlike no key at all.
    std::optional<QString> pendingKey;

    // A value whose text runs over several lines.
    bool open = false;
    bool openKept = false;
    QString openKey, openName, openText;

    // Value text is decoded; data also loses its blanks and line breaks, so a value spread over
    // lines joins into one run of base64.
    auto store = [this](const QString& key, const QString& type, const QString& raw) {
        const QString text = CodeToBrackets(raw);
        values.insert(key, type == kData ? stripWhitespace(text) : text);
    };

    QString field;
    bool firstOfLine = false;
    while (in->NextField(field, firstOfLine)) {
        if (open) {
            // The closing tag is built from the open element's own name.
            const QString closing = QStringLiteral("</") + openName + QLatin1Char('>');
            const qsizetype at = field.indexOf(closing);
            // Text never holds a raw "<": a field that starts with one is markup, and the value
            // before it never closed. It is dropped rather than allowed to swallow what follows.
            if (at >= 0 || !withoutLeadingBlanks(field).startsWith(QLatin1Char('<'))) {
                if (firstOfLine)
                    openText += in->LineBreak(); // LF in an XML file, see LineEnds
                openText += at >= 0 ? field.left(at) : field;
                if (at >= 0) {
                    open = false;
                    if (openKept)
                        store(openKey, openName, openText);
                }
                continue;
            }
            // The unclosed value is given up: its key keeps its type with no value text, and this
            // field is read as markup below.
            open = false;
        }

        const QString f = withoutLeadingBlanks(field);
        if (f.isEmpty())
            continue;
        // In an array keys mean nothing and are read past.
        if (f.startsWith(QLatin1String("<key>"))) {
            if (!isArray)
                pendingKey = keyText(f.mid(5));
            continue;
        }
        // A closing tag of the other container kind does not end this node: it is skipped below as
        // a stray closing tag.
        if (f.trimmed() == endTag)
            return true;
        // A field with no ">" is plain text outside any value and is skipped.
        const qsizetype gt = f.indexOf(QLatin1Char('>'));
        if (gt < 0)
            continue;
        QString element = f.left(gt);
        if (element.startsWith(QLatin1Char('<')))
            element.remove(0, 1);
        if (element.startsWith(QLatin1Char('/')) || element.startsWith(QLatin1Char('!')) ||
            element.startsWith(QLatin1Char('?')))
            continue; // a stray closing tag, a declaration or a processing instruction
        // A self-closing element such as "<string/>" or "<dict/>" has no content to read.
        const bool empty = element.endsWith(QLatin1Char('/'));
        if (empty)
            element.chop(1);
        // The first word is the type; attributes after it are dropped.
        const QString type = element.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).trimmed();
        if (!isTypeName(type))
            continue;
        if (type == QLatin1String("key")) { // a key element written with blanks or attributes
            if (!isArray && !empty)
                pendingKey = keyText(f.mid(gt + 1));
            continue;
        }

        // The key the element stands under: the next number in an array (numbered as it starts,
        // so layout never leaves a gap), the key just read in a dict. A dict value without a key
        // is read past and not kept.
        QString key;
        bool kept = true;
        if (isArray) {
            // Array numbers count from the indexOf that Load set to -1: the first element gets
            // "0".
            key = QString::number(++indexOf);
        } else if (pendingKey) {
            key = *pendingKey;
            pendingKey.reset();
        } else {
            // Not kept, but still read through, so a nested container's fields are consumed.
            kept = false;
        }
        // A key given twice: the later value stands. An array's keys are always new.
        if (kept && !isArray && isContainer(types.value(key)))
            removeChildNamed(key);

        // <true/> and <false/> are stored as type boolean with the element name as value text, the
        // form SetBoolean writes and render reads.
        if (type == kTrue || type == kFalse) {
            if (kept) {
                types.insert(key, kBoolean);
                values.insert(key, type);
            }
            continue;
        }
        if (isContainer(type)) {
            // False travels up through every load, so Load reports the file as incomplete.
            if (depth >= kMaxDepth)
                return false;
            if (kept) {
                types.insert(key, type);
                // A container key never has a value text; its content lives in the child node.
                values.remove(key);
                const auto node = addNode(key, type == kArray);
                // "<dict/>" or "<array/>" gets an empty node and reads nothing.
                if (!empty && !node->load(in, depth + 1))
                    return false;
            } else if (!empty) {
                // A keyless container is read into a throwaway node, so its end tag is not taken
                // as this node's.
                plistDict skipped;
                skipped.isArray = type == kArray;
                if (!skipped.load(in, depth + 1))
                    return false;
            }
            continue;
        }
        if (kept)
            types.insert(key, type);
        // An empty leaf such as "<string/>" is stored with empty text.
        if (empty) {
            if (kept)
                values.insert(key, QString());
            continue;
        }
        const QString rest = f.mid(gt + 1);
        // "<string>a</string>" leaves rest "a</string>"; the closing tag is at 1, so "a" is
        // stored.
        const qsizetype at = rest.indexOf(QStringLiteral("</") + type + QLatin1Char('>'));
        if (at >= 0) {
            if (kept)
                store(key, type, rest.left(at));
            continue;
        }
        // No closing tag on this line: the text after the opening tag starts the value, and the
        // fields that follow are added to it, with LineBreak between lines, until the closing tag
        // comes.
        open = true;
        openKept = kept;
        openKey = key;
        openName = type;
        openText = rest;
        if (kept)
            values.remove(key); // until it closes, the key has its type and no value text
    }
    // The fields ran out before this node's end tag.
    return false;
}

// --- Writer ---

void plistDict::Write(QTextStream& out, qint32 level) const {
    QString text;
    // Written with LF and no search marks; the whole node is rendered first and streamed in one
    // piece.
    render(text, level, false, QLatin1Char('\n'));
    out << text;
}

void plistDict::render(QString& out, qint32 level, bool marks, QChar eol) const {
    // Pieces are appended one by one: no text is built only to be copied into out.
    const QString indent(level > 0 ? level : 0, QLatin1Char('\t'));
    const auto line = [&](std::initializer_list<QStringView> pieces) {
        out += indent;
        for (const QStringView piece : pieces)
            out += piece;
        out += eol;
    };
    // Entries come out in the order of types, which is the order they were first inserted.
    for (qsizetype i = 0; i < types.size(); ++i) {
        const QString& key = types.keyAt(i);
        const QString& type = types.valueAt(i);
        if (!isArray) {
            line({u"<key>", BracketsToCode(key), u"</key>"});
            // The mark tells whether the key has a search entry at all, not whether its value has
            // been returned.
            if (marks)
                line({searched.contains(key) ? u"<search/>" : u"<nosearch/>"});
        }
        if (isContainer(type)) {
            // A container key must be followed by a value for the file to stay well-formed,
            // so one without its node is written empty.
            const plistDict* node = childByName.value(key).get();
            // A container without entries is written as "<dict/>" or "<array/>", which load reads
            // back as an empty node.
            if (node && node->count() > 0) {
                line({u"<", type, u">"});
                node->render(out, level + 1, marks, eol);
                line({u"</", type, u">"});
            } else {
                line({u"<", type, u"/>"});
            }
            continue;
        }
        const QString value = BracketsToCode(values.value(key));
        if (type == kData) {
            line({u"<data>"});
            // The data text goes on a line of its own; load joins and strips such lines, so either
            // layout reads back the same.
            line({value});
            line({u"</data>"});
        } else if (type == kBoolean) {
            // Any value text other than "true" is written as <false/>.
            line({value == kTrue ? u"<true/>" : u"<false/>"});
        } else {
            // Every other type, names this store does not know among them, is written with its own
            // element name around the escaped text.
            line({u"<", type, u">", value, u"</", type, u">"});
        }
    }
}

QString plistDict::DumpText(qint32 level) const {
    QString text;
    render(text, level, true, QLatin1Char('\r'));
    return text;
}

void plistDict::Dump(qint32 level) const {
    Clipboard::SetText(Clipboard::Text() + DumpText(level));
}

QString plistDict::BracketsToCode(const QString& text) {
    // Most texts need nothing escaped: they are handed back as they are, not copied.
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        // CR and LF are written as references, so a value's line breaks survive XML line-end
        // handling: "a\r\nb" becomes "a&#13;&#10;b".
        return u != '&' && u != '<' && u != '>' && u != '\r' && u != '\n';
    };
    // Returned as it is, with no copy made.
    if (std::all_of(text.cbegin(), text.cend(), plain))
        return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString plistDict::CodeToBrackets(const QString& text) {
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            const qsizetype semi = text.indexOf(QLatin1Char(';'), i + 1);
            // The ";" must come within 12 characters of the "&"; otherwise the "&" is kept as a
            // plain character. Each reference is decoded once: "&amp;lt;" gives "&lt;", not "<".
            if (semi > i && semi - i <= 12) {
                if (const auto decoded = decodeEntity(text.mid(i + 1, semi - i - 1))) {
                    out += *decoded;
                    i = semi + 1;
                    continue;
                }
            }
        }
        // An unknown entity such as "&foo;" is kept as written.
        out += c;
        ++i;
    }
    return out;
}

// --- Typed values ---

QString plistDict::MakeTwo(qint32 n) {
    // 7 gives "07", 12 gives "12".
    if (n > 9)
        return QString::number(n);
    return QLatin1Char('0') + QString::number(n);
}

QString plistDict::IntegerText(double value) {
    // NaN and infinities are written as "0".
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Rounded half away from zero and written with every digit, never an exponent: 2.5 gives "3",
    // -2.5 gives "-3", 1e20 gives twenty-one digits.
    QString text = QString::number(std::round(value), 'f', 0);
    // -0.4 rounds to minus zero, which prints as "-0" and is written "0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString plistDict::RealText(double value) {
    // The shortest text that reads back as the same double: 0.1 gives "0.1", not its full binary
    // expansion.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString plistDict::DateText(const QDateTime& value) {
    // Converted to UTC and written with "Z"; milliseconds are dropped, and the year is padded to
    // four digits.
    const QDateTime utc = value.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + QLatin1Char('-') +
           MakeTwo(d.month()) + QLatin1Char('-') + MakeTwo(d.day()) + QLatin1Char('T') + MakeTwo(t.hour()) +
           QLatin1Char(':') + MakeTwo(t.minute()) + QLatin1Char(':') + MakeTwo(t.second()) + QLatin1Char('Z');
}

double plistDict::ToDouble(const QString& text) {
    // Takes the longest leading number and ignores what follows: "12abc" gives 12, "1.5e3x" gives
    // 1500.
    const QString s = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto digit = [&](qsizetype at) {
        return at < n && s.at(at) >= QLatin1Char('0') && s.at(at) <= QLatin1Char('9');
    };
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (digit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && s.at(i) == QLatin1Char('.')) {
        ++i;
        while (digit(i)) {
            ++i;
            ++digits;
        }
    }
    // No digits at all gives 0: "", ".", "+" and "e5" all read as 0.
    if (digits == 0)
        return 0.0;
    // An exponent counts only with digits after it: "1e" and "1e+" give 1, "2e3" gives 2000.
    if (i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-')))
            ++j;
        if (digit(j)) {
            while (digit(j))
                ++j;
            i = j;
        }
    }
    bool ok = false;
    // The C locale reads "." as the decimal point whatever the system's locale.
    const double value = QLocale::c().toDouble(s.left(i), &ok);
    return ok ? value : 0.0;
}

qint32 plistDict::ToInt32(double value) {
    // NaN gives 0 rather than an undefined cast.
    if (std::isnan(value))
        return 0;
    // Truncated toward zero, then clamped: 3.9 gives 3, -3.9 gives -3, 1e12 gives 2147483647.
    const double t = std::trunc(value);
    if (t <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (t >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(t);
}

bool plistDict::HasControlCharacter(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        // Tab, LF and CR are allowed; every other code below 0x20 is refused.
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            return true;
        if (u == 0xFFFE || u == 0xFFFF)
            return true;
        // A surrogate half on its own is no character: it would be written as another one.
        if (QChar::isHighSurrogate(u)) {
            // A high half followed by a low half is one character, and both are passed.
            if (i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode()))
                ++i;
            else
                return true;
        } else if (QChar::isLowSurrogate(u)) {
            return true;
        }
    }
    return false;
}

bool plistDict::IsBase64(const QString& text) {
    qsizetype n = 0;   // characters other than blanks and line breaks
    qsizetype pad = 0; // "=" seen so far; only padding may follow the first
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r')
            continue;
        ++n;
        if (u == u'=') {
            ++pad;
            continue;
        }
        const bool alphabet = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                              (u >= u'0' && u <= u'9') || u == u'+' || u == u'/';
        if (!alphabet || pad > 0)
            return false;
    }
    // Blanks are ignored; the rest must fill groups of four with at most two "=" at the end:
    // "abcd" and "abc=" pass, "ab=c" and "abc" do not. Empty text passes.
    return n % 4 == 0 && pad <= 2;
}

bool plistDict::acceptKey(const QString& key) {
    if (!HasControlCharacter(key))
        return true;
    // The key is shown with its control characters replaced.
    SetError(true, QStringLiteral("Control character in key: ") + shown(key));
    return false;
}

bool plistDict::acceptText(const QString& key, const QString& text) {
    if (!HasControlCharacter(text))
        return true;
    SetError(true, QStringLiteral("Control character in the value of ") + shown(key));
    return false;
}

bool plistDict::acceptTexts(const QString& key, const QStringList& texts) {
    for (const QString& text : texts) {
        if (!acceptText(key, text))
            return false;
    }
    return true;
}

qint32 plistDict::CheckType(const QString& key, const QString& type) {
    SetError(false, QString());
    // 2 means the key is free, 1 that it already has this type, 0 a mismatch, which is also
    // reported; setters refuse only on 0.
    const QString* stored = types.find(key);
    if (!stored)
        return 2;
    if (*stored == type)
        return 1;
    SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + *stored);
    return 0;
}

bool plistDict::TypeOK(const QString& key) {
    const QString type = types.value(key);
    if (isContainer(type)) {
        SetError(true, QStringLiteral("Illegal Type: ") + key + QStringLiteral(" is a ") + type);
        return false;
    }
    return true;
}

QString plistDict::GetValue(const QString& key, const QString& defaultValue) {
    // Each table is asked once on the common road: long lists read in good time.
    const QString* type = types.find(key);
    // A missing key is created as a string holding the default, so a read adds the key; when the
    // setter refuses the key, the default is returned without it.
    if (!type) {
        SetString(key, defaultValue);
        type = types.find(key);
        if (!type)
            return defaultValue; // refused; the setter has reported why
    }
    SetError(false, QString());
    const QString* value = values.find(key);
    // A key with a type but no value text: a dict, an array, or a value load left unclosed.
    if (!value) {
        SetError(true, QStringLiteral("Key ") + key + QStringLiteral(" does not exist"));
        return QString();
    }
    if (isContainer(*type) && !TypeOK(key))
        return QString();
    return *value;
}

QString plistDict::GetValue(const QString& key) {
    return GetValue(key, QString());
}
QString plistDict::GetString(const QString& key, const QString& defaultValue) {
    return GetValue(key, defaultValue);
}
QString plistDict::GetString(const QString& key) {
    return GetValue(key, QString());
}
QString plistDict::GetData(const QString& key, const QString& defaultValue) {
    return GetValue(key, defaultValue);
}
QString plistDict::GetData(const QString& key) {
    return GetValue(key, QString());
}

qint32 plistDict::GetInteger(const QString& key, qint32 defaultValue) {
    const QString* type = types.find(key);
    // A missing key is created as an integer holding the default.
    if (!type) {
        SetInteger(key, defaultValue);
        type = types.find(key);
        if (!type)
            return defaultValue;
    }
    if (isContainer(*type) && !TypeOK(key))
        return 0;
    // A date gives -1 with a mismatch error; other leaves are read from their text: "3.7" gives 3,
    // a boolean's "true" gives 0.
    if (*type == QLatin1String("date")) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1;
    }
    return ToInt32(ToDouble(GetValue(key)));
}

qint32 plistDict::GetInteger(const QString& key) {
    return GetInteger(key, 0);
}

double plistDict::GetDouble(const QString& key, double defaultValue) {
    const QString* type = types.find(key);
    if (!type) {
        SetDouble(key, defaultValue);
        type = types.find(key);
        if (!type)
            return defaultValue;
    }
    if (isContainer(*type) && !TypeOK(key))
        return 0.0;
    if (*type == QLatin1String("date")) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1.0;
    }
    return ToDouble(GetValue(key));
}

double plistDict::GetDouble(const QString& key) {
    return GetDouble(key, 0.0);
}

double plistDict::GetReal(const QString& key, double defaultValue) {
    if (!Exists(key)) {
        SetReal(key, defaultValue);
        if (!Exists(key))
            return defaultValue;
    }
    return GetDouble(key, defaultValue);
}

double plistDict::GetReal(const QString& key) {
    return GetReal(key, 0.0);
}

bool plistDict::GetBoolean(const QString& key, bool defaultValue) {
    const QString* type = types.find(key);
    if (!type) {
        SetBoolean(key, defaultValue);
        type = types.find(key);
        if (!type)
            return defaultValue;
    }
    // Only a boolean key reads; any other type gives false with a mismatch error.
    if (*type != kBoolean) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + *type);
        return false;
    }
    return values.value(key) == kTrue;
}

bool plistDict::GetBoolean(const QString& key) {
    // With no default given a missing key is created as true.
    return GetBoolean(key, true);
}

QDateTime plistDict::GetDate(const QString& key, const QDateTime& defaultValue) {
    if (!Exists(key)) {
        // A missing key is created from the default; an invalid default is refused by SetDate, and
        // an invalid date comes back.
        SetDate(key, defaultValue);
        if (!Exists(key))
            return QDateTime(); // no date to create it with
    }
    if (!TypeOK(key))
        return QDateTime();
    const QString s = GetValue(key);
    const qsizetype t = s.indexOf(QLatin1Char('T'));
    // The text is cut at "T" into date and time; a trailing "Z" is removed from the time.
    const QString datePart = t < 0 ? s : s.left(t);
    QString timePart = t < 0 ? QString() : s.mid(t + 1);
    if (timePart.endsWith(QLatin1Char('Z')))
        timePart.chop(1);

    const QStringList fields = datePart.split(QLatin1Char('-'));
    const auto year = dateField(fields.value(0));
    const auto month = dateField(fields.value(1));
    const auto day = dateField(fields.value(2));
    // Year, month and day must each be digits only; a day that does not exist, such as the 30th of
    // the second month, or a year below 1, is refused.
    const QDate date = year && month && day ? QDate(*year, *month, *day) : QDate();
    if (!date.isValid() || *year < 1) {
        SetError(true, QStringLiteral("Could not create date object from ") + key + QLatin1Char('(') + s +
                           QLatin1Char(')'));
        return QDateTime();
    }
    // The time is added as seconds from midnight UTC, so fields past their range carry over:
    // "24:00:00" is midnight of the next day, "10:90" is 11:30.
    QDateTime result(date, QTime(0, 0), Qt::UTC);
    if (!timePart.isEmpty()) {
        // Fields out of their range carry over into the next unit, as a calendar would.
        const QStringList tf = timePart.split(QLatin1Char(':'));
        auto part = [&](int i) {
            // Each field is clamped to 100000000 either way before multiplying, so the sum of
            // seconds stays far inside qint64.
            return qint64(qBound(-100000000, ToInt32(ToDouble(tf.value(i))), 100000000));
        };
        result = result.addSecs(part(0) * 3600 + part(1) * 60 + part(2));
    }
    return result;
}

QDateTime plistDict::GetDate(const QString& key) {
    return GetDate(key, QDateTime::currentDateTimeUtc());
}

void plistDict::SetString(const QString& key, const QString& value) {
    if (!acceptKey(key) || !acceptText(key, value))
        return;
    // A key of another type is left unchanged: setting a string on an integer key reports a
    // mismatch and keeps the integer.
    if (CheckType(key, QStringLiteral("string")) == 0)
        return;
    values.insert(key, value);
    types.insert(key, QStringLiteral("string"));
    searched.insert(key, false);
}

void plistDict::SetInteger(const QString& key, double value) {
    if (!acceptKey(key))
        return;
    // Other readers take integers up to 64 bits; a larger (or not-a-number) value would be
    // read as another number or not at all.
    const double whole = std::round(value);
    // Checked on the rounded value, from -2^63 up to but not including 2^63; NaN fails every
    // comparison and is refused too.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) {
        SetError(true, QStringLiteral("Integer out of range for ") + shown(key));
        return;
    }
    if (CheckType(key, QStringLiteral("integer")) == 0)
        return;
    // IntegerText rounds the same way the check did: 2.5 is stored as "3".
    values.insert(key, IntegerText(value));
    types.insert(key, QStringLiteral("integer"));
    searched.insert(key, false);
}

void plistDict::SetDouble(const QString& key, double value) {
    if (!acceptKey(key))
        return;
    if (CheckType(key, QStringLiteral("real")) == 0)
        return;
    values.insert(key, RealText(value));
    types.insert(key, QStringLiteral("real"));
    searched.insert(key, false);
}

void plistDict::SetReal(const QString& key, double value) {
    SetDouble(key, value);
}

void plistDict::SetBoolean(const QString& key, bool value) {
    if (!acceptKey(key))
        return;
    if (CheckType(key, kBoolean) == 0)
        return;
    values.insert(key, value ? kTrue : kFalse);
    types.insert(key, kBoolean);
    searched.insert(key, false);
}

void plistDict::SetDate(const QString& key, const QDateTime& value) {
    if (!acceptKey(key))
        return;
    if (CheckType(key, QStringLiteral("date")) == 0)
        return;
    // Checked after the type, so a mismatch is reported before an invalid date.
    if (!value.isValid()) {
        SetError(true, QStringLiteral("Invalid date for ") + key);
        return;
    }
    values.insert(key, DateText(value));
    types.insert(key, QStringLiteral("date"));
    searched.insert(key, false);
}

void plistDict::SetData(const QString& key, const QString& value) {
    // Any leaf may become data, but a dict or array would leave its child node behind.
    const QString type = types.value(key);
    // The container check comes first: data may replace any leaf of any type, but not a dict or
    // array.
    if (isContainer(type)) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + type);
        return;
    }
    if (!acceptKey(key))
        return;
    if (!IsBase64(value)) {
        SetError(true, QStringLiteral("Invalid data for ") + shown(key));
        return;
    }
    // Kept without blanks and line breaks, as it reads back from the file.
    values.insert(key, stripWhitespace(value));
    types.insert(key, kData);
    searched.insert(key, false);
}

// --- Array and dictionary editing ---

bool plistDict::AddArray(const QString& name) {
    SetError(false, QString());
    if (!acceptKey(name))
        return false;
    if (types.contains(name)) {
        SetError(true, QStringLiteral("Array exists: ") + name + QStringLiteral(" already exists"));
        return false;
    }
    // Only a new name becomes an array; an existing key of any type is refused above.
    types.insert(name, kArray);
    addNode(name, true);
    searched.insert(name, false);
    return true;
}

bool plistDict::CheckArray() {
    SetError(false, QString());
    if (isArray)
        return true;
    SetError(true, name + QStringLiteral(" is not an array"));
    return false;
}

void plistDict::appendLeaf(const QString& type, const QString& value) {
    if (!CheckArray())
        return;
    // The new key is count(): with keys "0" to "n-1" that is the next number. indexOf keeps it,
    // which copyEntry reads.
    indexOf = count();
    const QString key = QString::number(indexOf);
    types.insert(key, type);
    values.insert(key, value);
}

void plistDict::AppendString(const QString& value) {
    // The array's own name is given in a refusal message.
    if (!CheckArray() || !acceptText(name, value))
        return;
    appendLeaf(QStringLiteral("string"), value);
}
void plistDict::AppendData(const QString& value) {
    if (!CheckArray())
        return;
    if (!IsBase64(value)) {
        SetError(true, QStringLiteral("Invalid data for ") + shown(name));
        return;
    }
    appendLeaf(kData, stripWhitespace(value));
}
void plistDict::AppendInteger(qint32 value) {
    appendLeaf(QStringLiteral("integer"), QString::number(value));
}
void plistDict::AppendDouble(double value) {
    appendLeaf(QStringLiteral("real"), RealText(value));
}
void plistDict::AppendBoolean(bool value) {
    appendLeaf(kBoolean, value ? kTrue : kFalse);
}

void plistDict::AppendDate(const QDateTime& value) {
    if (!value.isValid()) {
        // The error is reported only when this node is an array; otherwise CheckArray has already
        // reported that.
        if (CheckArray())
            SetError(true, QStringLiteral("Invalid date for ") + name);
        return;
    }
    appendLeaf(QStringLiteral("date"), DateText(value));
}

void plistDict::AppendDict() {
    if (!CheckArray())
        return;
    // The element gets its own child node under its number, as AppendArray's does.
    indexOf = count();
    const QString key = QString::number(indexOf);
    types.insert(key, kDict);
    addNode(key, false);
}

void plistDict::AppendArray() {
    if (!CheckArray())
        return;
    indexOf = count();
    const QString key = QString::number(indexOf);
    types.insert(key, kArray);
    addNode(key, true);
}

void plistDict::Remove(const QString& key) {
    const QString number = key.trimmed();
    // A decimal key in an array removes that element and numbers the rest again; any other key is
    // removed by name with no renumbering. " 2 " is trimmed and removes element 2.
    if (isArray && isDecimal(number)) {
        bool ok = false;
        // A number past 64 bits fails and becomes -1, which is reported as out of range.
        const qint64 i = number.toLongLong(&ok);
        removeElement(ok ? i : -1);
        return;
    }
    removeKey(key);
}

void plistDict::Remove(qint32 i) {
    removeElement(i);
}

void plistDict::removeKey(const QString& key) {
    // A key that is not there is no error: each removal just finds nothing.
    values.remove(key);
    types.remove(key);
    removeChildNamed(key);
}

void plistDict::removeElement(qint64 i) {
    if (!CheckArray())
        return;
    const QString key = QString::number(i);
    // Negative, past the end, or not a key of this array: nothing is removed.
    if (i < 0 || i >= count() || !types.contains(key)) {
        SetError(true, QStringLiteral("Subscript out of range"));
        return;
    }
    if (isContainer(types.value(key)))
        removeChildNamed(key);
    types.remove(key);
    values.remove(key);
    searched.remove(key);

    // Number the remaining elements again from 0, in their order, whatever their keys were.
    OrderedMap<QString> newTypes, newValues;
    OrderedMap<bool> newSearched;
    QHash<QString, QString> renamed;
    // Keys are given again in order from 0: after "1" is removed from "0", "1", "2", the old "2"
    // becomes "1", values and marks moving with it.
    for (const QString& old : types.keys()) {
        const QString now = QString::number(newTypes.size());
        newTypes.insert(now, types.value(old));
        if (values.contains(old))
            newValues.insert(now, values.value(old));
        if (searched.contains(old))
            newSearched.insert(now, searched.value(old));
        renamed.insert(old, now);
    }
    // The hash is rebuilt from the renamed names, so each child node is found under its new number
    // and carries it as its name.
    childByName.clear();
    for (qsizetype j = 0; j < childrenNames.size(); ++j) {
        const auto it = renamed.constFind(childrenNames.at(j));
        if (it != renamed.cend()) {
            childrenNames[j] = *it;
            children.at(j)->name = *it;
        }
        childByName.insert(childrenNames.at(j), children.at(j));
    }
    // The maps are replaced only once they are complete.
    types = newTypes;
    values = newValues;
    searched = newSearched;
}

void plistDict::MoveFirst() {
    // eof is cleared even for an empty node; the CurrentKey that follows sets it again.
    currentIndex = 0;
    eof = false;
}

void plistDict::MoveNext() {
    ++currentIndex;
    // Past the last entry the cursor returns to 0 and eof is set.
    if (currentIndex > count() - 1) {
        currentIndex = 0;
        eof = true;
    }
}

void plistDict::MoveLast() {
    // On an empty node the cursor goes to -1, and CurrentKey then sets eof.
    currentIndex = count() - 1;
}

QString plistDict::CurrentKey() {
    // Out of range, including on an empty node, ends the walk with an empty key.
    if (currentIndex < 0 || currentIndex > count() - 1) {
        eof = true;
        currentIndex = 0;
        return QString();
    }
    return types.keyAt(currentIndex);
}

// --- Lists of strings ---

namespace {
// The part of a list of n strings that a call for first..last covers; empty when end < start.
std::pair<qint32, qint32> listRange(qsizetype n, qint32 first, qint32 last) {
    // u is the last index, -1 for an empty list.
    const qint32 u = qint32(qMin<qsizetype>(n, std::numeric_limits<qint32>::max())) - 1;
    // A first beyond the end restarts at 0, a negative one becomes 0, and a last beyond the end
    // becomes u: with five strings, 1..10 gives 1..4, 7..2 gives 0..2, and an empty list gives an
    // empty range.
    const qint32 start = first > u ? 0 : qMax(first, 0);
    const qint32 end = last > u ? u : last;
    return {start, end};
}
} // namespace

void plistDict::SetList(const QString& key, const QStringList& strings, qint32 first, qint32 last) {
    // Key and every chosen text are checked before anything changes, so a refusal keeps the old
    // list.
    const auto [start, end] = listRange(strings.size(), first, last);
    // Refused as a whole before the old list goes.
    if (!acceptKey(key) || (end >= start && !acceptTexts(key, strings.mid(start, end - start + 1))))
        return;
    // Whatever the key held, plain value or container, is removed before a new array takes its
    // place.
    if (Exists(key))
        Remove(key);
    if (!AddArray(key))
        return;
    searched.insert(key, false);
    // The strings are appended to the new array as "0", "1" and onward.
    const auto list = child(key);
    if (!list)
        return;
    for (qint32 i = start; i <= end; ++i)
        list->AppendString(strings.at(i));
}

void plistDict::GetList(const QString& key, QStringList& strings, qint32 base) {
    // A missing key is created by child() as an empty dict and gives an empty list.
    const auto list = child(key);
    if (!list)
        return; // the key holds a plain value; child() has reported it
    QStringList result;
    // A base other than 0 puts an empty entry first, so the first string sits at index 1.
    if (base != 0)
        result.append(QString());
    const qint32 n = list->count();
    // Each element is read as text; a nested container gives an empty string and an error.
    for (qint32 i = 0; i < n; ++i)
        result.append(list->GetString(QString::number(i)));
    strings = result;
}

void plistDict::AppendList(const QStringList& strings, qint32 first, qint32 last) {
    if (!CheckArray())
        return;
    const auto [start, end] = listRange(strings.size(), first, last);
    if (end >= start && !acceptTexts(name, strings.mid(start, end - start + 1)))
        return;
    // The new array is the last element, so it is found by count() - 1.
    AppendArray();
    const auto list = index(count() - 1);
    if (!list)
        return;
    for (qint32 i = start; i <= end; ++i)
        list->AppendString(strings.at(i));
}

// --- Paths, moves and copies ---

QString plistDict::AbsolutePath() {
    // Built upward from this node: a node "b" in "a" under the root gives ":root:a:b".
    path = QLatin1Char(':') + name;
    BuildPath(parent);
    return path;
}

void plistDict::BuildPath(const plistDict* node) {
    // A node that hangs in no tree yet has the path of the nodes it has.
    for (; node; node = node->parent) {
        // The walk stops at the first node named "root", wherever it is.
        if (node->name == QLatin1String("root")) {
            path = QStringLiteral(":root") + path;
            return;
        }
        path = QLatin1Char(':') + node->name + path;
    }
}

void plistDict::Move(const QString& key, plistDict* target, bool move, const QString& newName) {
    QString why;
    // Success clears the error; a failure reports moveEntry's reason.
    if (moveEntry(key, target, move, newName, why))
        SetError(false, QString());
    else
        SetError(true, why);
}

void plistDict::Move(const QString& key, plistDict* target) {
    Move(key, target, true, QString());
}

void plistDict::Copy(const QString& key, plistDict* target) {
    Move(key, target, false, QString());
}

void plistDict::Rename(const QString& oldKey, const QString& newKey) {
    SetError(false, QString());
    // An existing new name is refused first, so a rename never overwrites; the entry is then moved
    // within this node.
    if (Exists(newKey)) {
        SetError(true, QStringLiteral("Key ") + newKey + QStringLiteral(" already exists."));
        return;
    }
    Move(oldKey, this, true, newKey);
}

bool plistDict::moveEntry(const QString& key, plistDict* target, bool move, const QString& newName,
                          QString& why) {
    SetError(false, QString());
    if (!target) {
        why = QStringLiteral("Destination is nil");
        return false;
    }
    if (!Exists(key)) {
        why = QStringLiteral("Source does not exist.");
        return false;
    }
    // With no new name the entry keeps its key.
    const QString name = newName.isEmpty() ? key : newName;
    if (HasControlCharacter(name)) {
        why = QStringLiteral("Control character in key: ") + shown(name);
        return false;
    }
    // Setting an entry onto itself and then removing "the source" would lose it.
    if (target == this && !isArray && name == key) {
        why = QStringLiteral("Source and destination are the same: ") + key;
        return false;
    }
    // Copied before anything is removed, so a failed copy leaves the source as it was.
    if (!copyEntry(key, target, name, why))
        return false; // the source stays
    // Within an array a move onto itself appends a copy and removes the original, so the element
    // goes to the end and the rest number down.
    if (move)
        Remove(key);
    return true;
}

bool plistDict::copyEntry(const QString& key, plistDict* target, const QString& name, QString& why) {
    const QString type = types.value(key);
    const QString there = target->types.value(name);
    // Only a dict target can already hold the name; an array target always gets a new element.
    const bool taken = !target->isArray && target->Exists(name);

    if (!isContainer(type)) {
        // The value text and type name go over as they are, so reals, dates and type names
        // this store does not know are not reformatted on the way.
        const bool hasValue = values.contains(key);
        // Type name and text are copied verbatim; a key without value text keeps none in the
        // target.
        const QString value = values.value(key);
        if (target->isArray) {
            // The leaf is appended under the next number, which indexOf then holds.
            target->appendLeaf(type, value);
            if (!hasValue)
                target->values.remove(QString::number(target->indexOf));
            return true;
        }
        // Data may replace any plain value, as SetData does; other types only their own.
        if (taken && (type == kData ? isContainer(there) : there != type)) {
            // Copying a string onto an integer key fails; data onto a string replaces it; data
            // onto a dict fails.
            why = QStringLiteral("Type Mismatch: ") + name + QStringLiteral(" is a ") + there;
            return false;
        }
        if (hasValue)
            target->values.insert(name, value);
        else
            target->values.remove(name);
        target->types.insert(name, type);
        target->searched.insert(name, false);
        return true;
    }

    // The node of a container key, as held in the child lists.
    const auto source = child(key);
    if (!source) {
        // When child() reported a reason, that reason is passed on.
        why = rootClass ? rootClass->errorMessage : QStringLiteral("No node under ") + key;
        return false;
    }
    // Copying a node into itself or below itself would never end.
    for (const plistDict* n = target; n; n = n->parent) {
        // Copying "a" into one of a's own descendants would keep copying what it adds.
        if (n == source.get()) {
            why = QStringLiteral("Destination is inside ") + key;
            return false;
        }
    }
    std::shared_ptr<plistDict> copy;
    // An array target gets a new container element of the source's kind.
    if (target->isArray) {
        if (type == kArray)
            target->AppendArray();
        else
            target->AppendDict();
        copy = target->index(target->count() - 1);
    } else if (type == kArray || (taken && there == kArray)) {
        // An array is not merged into another (its elements would be doubled), nor a dict
        // into an array.
        if (taken) {
            why = (type == kArray
                       ? QStringLiteral("Array exists: ") + name + QStringLiteral(" already exists")
                       : QStringLiteral("Type Mismatch: ") + name + QStringLiteral(" is a ") + there);
            return false;
        }
        // A fresh array is made and filled; arrays are never merged.
        target->AddArray(name);
        copy = target->child(name);
    } else if (taken && there != kDict) {
        why = QStringLiteral("Child exists: ") + name + QStringLiteral(" already exists");
        return false;
    } else {
        // An existing dict of that name is merged into: the source's entries are added, and
        // same-named leaves of the same type are overwritten.
        copy = target->child(name); // made when new; a dict there is merged into
    }
    if (!copy) {
        why = QStringLiteral("Not copied: ") + key;
        return false;
    }
    // Merging into a dict that holds the source would write into what is being read, and a
    // move would then remove what was merged.
    for (const plistDict* n = source.get(); n; n = n->parent) {
        // Copying "y" from inside "x" into the root under the name "x" would merge into x, which
        // holds y.
        if (n == copy.get()) {
            why = QStringLiteral("Destination holds ") + key;
            return false;
        }
    }
    // The entries are copied one by one into the new or merged node.
    return copyChildren(*source, *copy, why);
}

bool plistDict::copyChildren(plistDict& source, plistDict& target, QString& why) {
    bool complete = true;
    // The source's own cursor drives the walk, so any walk already under way on it starts over.
    source.MoveFirst();
    while (!source.eof) {
        const QString key = source.CurrentKey();
        if (source.eof)
            break;
        QString failure;
        // A failed entry does not stop the rest; the first reason is kept.
        if (!source.moveEntry(key, &target, false, QString(), failure) && complete) {
            complete = false;
            why = failure;
        }
        source.MoveNext();
    }
    return complete;
}
