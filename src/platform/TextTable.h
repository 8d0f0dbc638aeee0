#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The per-language text tables in the resources folder ("texts/<language>.txt"): the text for
// a key in the user's language, or the default when no table has the key. Each table file is
// parsed once per run.
//
// Table format (UTF-8): one entry a line, `key = "text"`; inside the quotes \" \\ \n and \t are
// escapes, so blanks at either end of a text are kept. Empty lines and lines starting with #
// are ignored; a malformed line is skipped with a log line.
class TextTable {
public:
    static QString Lookup(const QString& key, const QString& defaultText);

    // The languages tried, best first (e.g. "nl_BE", "nl"), from the user's locale.
    static QStringList Languages();
    // Parses one table; malformed lines are listed in problems ("line N: why").
    static QHash<QString, QString> Parse(const QByteArray& bytes, QStringList* problems = nullptr);

    // Test hooks: the folder of the tables and the languages tried; empty restores the default.
    // Either one drops the tables read so far.
    static void SetFolderForTests(const QString& folder);
    static void SetLanguagesForTests(const QStringList& languages);
};
