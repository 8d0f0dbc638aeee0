/*
 * Finds the text for a key by trying the user's languages in order, each with its own table file,
 * and falls back to the default text when none has the key. table reads and parses a file on first
 * use and caches the result, even an empty one, for the rest of the run. Parse splits the bytes
 * into lines and key/text pairs, with unquote reading the quoted text and its escapes. The test
 * hooks change the folder or the languages and clear the cache, so the next Lookup reads the files
 * again.
 */
#include "platform/TextTable.h"

#include "platform/ResourceFolder.h"
#include "platform/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <optional>

namespace {
// The module's whole state; one instance shared by every call.
struct State {
    QString folder;
    QStringList languages;
    // The user's languages, worked out on first use.
    QStringList localeLanguages;
    // Parsed tables by file path; a missing file is remembered as an empty table.
    QHash<QString, QHash<QString, QString>> tables;
};

State& state() {
    static State s;
    return s;
}

QString tableFolder() {
    // An empty folder stands for the default "texts" folder in the resources.
    return state().folder.isEmpty() ? ResourceFolder::File(QStringLiteral("texts")) : state().folder;
}

const QHash<QString, QString>& table(const QString& path) {
    auto& tables = state().tables;
    auto found = tables.constFind(path);
    if (found != tables.constEnd())
        return *found;
    QHash<QString, QString> entries;
    QFile file(path);
    // A missing file logs nothing; a file that exists but cannot be opened logs once, since its
    // empty result is cached too.
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            QStringList problems;
            entries = TextTable::Parse(file.readAll(), &problems);
            for (const QString& problem : problems)
                SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" Vantler text table ") + path +
                                 QStringLiteral(", ") + problem + QStringLiteral(": line skipped"));
        } else {
            SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" Vantler text table ") + path +
                             QStringLiteral(" could not be read: ") + file.errorString());
        }
    }
    // Caching the empty table of a missing or unreadable file keeps later lookups from touching
    // the disk again.
    return *tables.insert(path, entries);
}

// The quoted text that starts at `at` (just after the opening quote); none when it is not closed
// or something other than blanks follows the closing quote.
std::optional<QString> unquote(const QString& line, qsizetype at, QString* why) {
    // Example: for the line a = "x\"y" with at just past the opening quote, out gets x, then "
    // from the escape, then y; the closing quote is followed only by blanks, so x"y is returned.
    QString out;
    for (; at < line.size(); ++at) {
        const QChar c = line[at];
        if (c == u'"') {
            for (++at; at < line.size(); ++at) {
                if (!line[at].isSpace()) {
                    *why = QStringLiteral("text after the closing quote");
                    return std::nullopt;
                }
            }
            return out;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A backslash as the last character leaves the loop and is reported as no closing quote.
        if (++at >= line.size())
            break;
        switch (line[at].unicode()) {
        case '"':
            out += u'"';
            break;
        case '\\':
            out += u'\\';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        default:
            *why = QStringLiteral("unknown escape \\") + line[at];
            return std::nullopt;
        }
    }
    *why = QStringLiteral("no closing quote");
    return std::nullopt;
}
} // namespace

QHash<QString, QString> TextTable::Parse(const QByteArray& bytes, QStringList* problems) {
    QHash<QString, QString> entries;
    QString text = QString::fromUtf8(bytes);
    // A UTF-8 byte order mark is dropped so it does not become part of the first key.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // Splitting on \n and chopping a trailing \r reads both LF and CRLF files.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // A line is a comment only when its first non-blank character is #; a # after the key
        // belongs to the line.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        QString why;
        // The first '=' ends the key, so a key can hold no '='; any later '=' falls into the text.
        const qsizetype equals = line.indexOf(u'=');
        const QString key = equals < 0 ? QString() : line.left(equals).trimmed();
        if (equals < 0 || key.isEmpty()) {
            why = QStringLiteral("no key = \"text\"");
        } else {
            qsizetype at = equals + 1;
            while (at < line.size() && line[at].isSpace())
                ++at;
            if (at >= line.size() || line[at] != u'"') {
                why = QStringLiteral("the text is not in double quotes");
            } else if (auto value = unquote(line, at + 1, &why)) {
                // A repeated key replaces the earlier one, so the last line wins.
                entries.insert(key, *value);
                continue;
            }
        }
        if (problems)
            problems->append(QStringLiteral("line %1: ").arg(n + 1) + why);
    }
    return entries;
}

QStringList TextTable::Languages() {
    // Languages set by a test win; otherwise the list is worked out from the locale once and kept
    // in localeLanguages.
    if (!state().languages.isEmpty())
        return state().languages;
    if (!state().localeLanguages.isEmpty())
        return state().localeLanguages;
    QStringList& out = state().localeLanguages;
    const QStringList ui = QLocale::system().uiLanguages();
    for (const QString& tag : ui) {
        // Example: the tag "nl-BE" gives "nl_BE" and then "nl"; a later "nl" tag adds nothing, as
        // duplicates are skipped.
        const QString full = QString(tag).replace(u'-', u'_');
        const QString language = full.section(u'_', 0, 0);
        for (const QString& name : {full, language}) {
            if (!name.isEmpty() && !out.contains(name))
                out.append(name);
        }
    }
    return out;
}

QString TextTable::Lookup(const QString& key, const QString& defaultText) {
    const QString folder = tableFolder();
    for (const QString& language : Languages()) {
        // A language name never names a path outside the folder.
        if (language.contains(u'/') || language.startsWith(u'.'))
            continue;
        // Tables are loaded only as far as the search goes: the first table holding the key ends
        // it, so later languages' files may never be read.
        const auto& entries = table(folder + QLatin1Char('/') + language + QStringLiteral(".txt"));
        auto found = entries.constFind(key);
        if (found != entries.constEnd())
            return *found;
    }
    return defaultText;
}

void TextTable::SetFolderForTests(const QString& folder) {
    state().folder = folder;
    // Clearing the cache makes the next Lookup read the tables from the new folder.
    state().tables.clear();
}

void TextTable::SetLanguagesForTests(const QStringList& languages) {
    state().languages = languages;
    state().tables.clear();
}
