/*
 * Reads freedesktop desktop-entry files and turns their Exec values into argument lists. Read caps
 * the file size and hands the bytes to Parse. Parse takes keys from one [Desktop Entry] group and
 * unescapes their values. It accepts only a visible Application whose TryExec, if given, is found
 * and whose Exec splits into at least one word. Command splits Exec again with SplitExec and
 * expands its field codes against the given files.
 */
#include "platform/DesktopEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The escapes of a desktop-entry string value: \s \n \t \r \\.
QString unescapeValue(const QString& value) {
    // A value without a backslash is returned as it is.
    if (!value.contains(QLatin1Char('\\')))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end is kept literally.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // The escape consumes the next character: \s gives a space, while \\s gives a backslash
        // followed by s.
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // Left for the Exec quoting rules (\" \$ \`).
            out += c;
            out += n;
        }
    }
    return out;
}

bool isExecutable(const QString& program) {
    // A name with a slash is checked as a file; a bare name is looked up in PATH.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// %f and %u take one file; %F and %U take all of them.
bool isSingleFileCode(QChar c) {
    return c == QLatin1Char('f') || c == QLatin1Char('u');
}
bool isListCode(QChar c) {
    return c == QLatin1Char('F') || c == QLatin1Char('U');
}

QString asUrl(const QString& file) {
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Desktop entries are small; a huge file is not one.
    if (file.size() > 1024 * 1024)
        return std::nullopt;
    return Parse(file.readAll(), path);
}

std::optional<DesktopEntry> DesktopEntry::Parse(const QByteArray& text, const QString& path) {
    DesktopEntry entry;
    entry.FilePath = path;
    // Keys are read only inside the first [Desktop Entry] group. Groups before it are passed over,
    // and any header after it, including a second [Desktop Entry], ends the reading for good.
    bool inMainGroup = false;
    bool sawMainGroup = false;
    QString type, tryExec, hidden, terminal;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Only the first group counts as the main one, and only by its exact name.
            inMainGroup = !sawMainGroup && line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines with no '=', or nothing before it, are skipped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        // A repeated key keeps its last value. Localized keys such as Name[de] do not match and
        // are ignored.
        if (key == QLatin1String("Exec"))
            entry.Exec = value;
        else if (key == QLatin1String("Name"))
            entry.Name = value;
        else if (key == QLatin1String("Icon"))
            entry.Icon = value;
        else if (key == QLatin1String("Path"))
            entry.Path = value;
        else if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("TryExec"))
            tryExec = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value;
        else if (key == QLatin1String("Terminal"))
            terminal = value;
    }
    // Hidden hides the entry only when its value is exactly true.
    if (!sawMainGroup || type != QLatin1String("Application") || hidden == QLatin1String("true") ||
        entry.Exec.isEmpty())
        return std::nullopt;
    if (!tryExec.isEmpty() && !isExecutable(tryExec))
        return std::nullopt;
    // Exec is split here only to reject unusable entries; Command splits it again when the program
    // starts.
    if (const std::optional<QStringList> command = SplitExec(entry.Exec); !command || command->isEmpty())
        return std::nullopt;
    entry.Terminal = terminal == QLatin1String("true");
    return entry;
}

std::optional<QStringList> DesktopEntry::SplitExec(const QString& exec) {
    QStringList args;
    QString current;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // Inside double quotes, blanks belong to the argument, and a backslash escapes only " ` $
        // and itself; other backslashes stay. The Exec text "a\"b c" gives the single argument a"b
        // c.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                const QChar n = exec.at(i + 1);
                if (n == QLatin1Char('"') || n == QLatin1Char('`') || n == QLatin1Char('$') ||
                    n == QLatin1Char('\\')) {
                    current += n;
                    ++i;
                } else {
                    current += c;
                }
            } else {
                current += c;
            }
            continue;
        }
        // Outside quotes, a blank ends the current argument, runs of blanks add nothing, and a
        // backslash is copied as it is.
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    // An unclosed quote rejects the whole Exec.
    if (quoted)
        return std::nullopt;
    if (inArg)
        args << current;
    return args;
}

QStringList DesktopEntry::Command(const QStringList& files) const {
    const std::optional<QStringList> split = SplitExec(Exec);
    if (!split)
        return {};
    QStringList out;
    // Records whether any %f %F %u %U appeared, even with no files given, so files are appended
    // only when Exec has no such code.
    bool tookFiles = false;
    for (const QString& arg : *split) {
        // A field code standing alone may become several arguments or none.
        if (arg.size() == 2 && arg.at(0) == QLatin1Char('%')) {
            const QChar code = arg.at(1);
            if (isSingleFileCode(code) || isListCode(code)) {
                // With files a and b, Exec=app %F gives app a b, while app %f gives app a and
                // drops b.
                tookFiles = true;
                for (const QString& f : files) {
                    // code.toLower() is u for both %u and %U.
                    out << (code.toLower() == QLatin1Char('u') ? asUrl(f) : f);
                    if (isSingleFileCode(code))
                        break;
                }
                continue;
            }
            // %i alone becomes --icon followed by the Icon value, or nothing when Icon is empty.
            if (code == QLatin1Char('i')) {
                if (!Icon.isEmpty())
                    out << QStringLiteral("--icon") << Icon;
                continue;
            }
            if (code != QLatin1Char('c') && code != QLatin1Char('k') && code != QLatin1Char('%'))
                continue; // deprecated or unknown codes are removed
        }
        // Codes inside a longer word are expanded in place: --file=%f gives --file=/tmp/a, and
        // with no files it gives --file=.
        QString expanded;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            const QChar c = arg.at(i);
            if (c != QLatin1Char('%') || i + 1 == arg.size()) {
                expanded += c;
                continue;
            }
            // An embedded code other than %% %f %F %u %U %c %k is dropped together with its
            // percent sign: a%db gives ab.
            const QChar code = arg.at(++i);
            if (code == QLatin1Char('%')) {
                expanded += QLatin1Char('%');
            } else if (isSingleFileCode(code) || isListCode(code)) {
                // Embedded in a word, %F and %U also take only the first file.
                tookFiles = true;
                if (!files.isEmpty())
                    expanded += code.toLower() == QLatin1Char('u') ? asUrl(files.first()) : files.first();
            } else if (code == QLatin1Char('c')) {
                expanded += Name;
            } else if (code == QLatin1Char('k')) {
                expanded += FilePath;
            }
        }
        out << expanded;
    }
    // Without any file field code, the files are appended as plain paths, never URLs.
    if (!tookFiles)
        out << files;
    return out;
}
