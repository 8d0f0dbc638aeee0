#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// One application's desktop entry (a .desktop file): what is needed to start it.
class DesktopEntry {
public:
    // Reads the file; nothing when it is not a usable application entry (unreadable, no
    // [Desktop Entry] group, not Type=Application, Hidden, no Exec, TryExec not found).
    static std::optional<DesktopEntry> Read(const QString& path);
    // Parses entry text (path is what %k stands for).
    static std::optional<DesktopEntry> Parse(const QByteArray& text, const QString& path);

    // The command line for the given files: the program first, then its arguments, with the
    // field codes expanded (%f %u one file or URL, %F %U all, %i %c %k, %% a percent sign);
    // a file with no field code to take it is appended. Empty when Exec cannot be split.
    QStringList Command(const QStringList& files) const;

    QString Exec;
    QString Name;
    QString Icon;
    QString Path; // working folder
    bool Terminal = false;
    QString FilePath;

    // Splits an Exec value into arguments by the desktop-entry quoting rules; nothing on an
    // unterminated quote.
    static std::optional<QStringList> SplitExec(const QString& exec);
};
