/*
 * Ranks the desktop-entry files that can open given MIME types, following the XDG mimeapps.list
 * rules. listFiles orders the list files from most to least important, and readList parses each
 * one into group, type and ids. EntryIndex maps desktop ids to installed files by scanning the
 * application folders. For() first collects every type's Default Applications across all lists.
 * Then, for each type, it adds the added associations not removed so far and the installed entries
 * whose MimeType line names the type. Each file is kept once, and only if DesktopEntry reads it as
 * usable.
 */
#include "platform/DefaultApplications.h"

#include "platform/DesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

namespace {

using Groups = QHash<QString, QHash<QString, QStringList>>;

// A mimeapps.list: group -> MIME type -> desktop ids.
Groups readList(const QString& path) {
    Groups groups;
    QFile file(path);
    // An unreadable file, or one over 4 MiB, yields an empty list.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        return groups;
    QString group;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines before any group header, or with nothing before the '=', are ignored.
        if (eq <= 0 || group.isEmpty())
            continue;
        QStringList ids;
        for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!id.trimmed().isEmpty())
                ids << id.trimmed();
        // A repeated key in the same group replaces the earlier ids instead of adding to them.
        groups[group][line.left(eq).trimmed()] = ids;
    }
    return groups;
}

QStringList applicationFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// The mimeapps.list files, most important first: config folders, then application folders,
// each with the current desktops' own list before the general one.
QStringList listFiles() {
    QStringList desktops;
    for (const QString& d :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders << applicationFolders();
    QStringList files;
    for (const QString& folder : folders) {
        // With XDG_CURRENT_DESKTOP=GNOME:Unity, each folder yields gnome-mimeapps.list, then
        // unity-mimeapps.list, then mimeapps.list.
        for (const QString& d : desktops)
            files << folder + QLatin1Char('/') + d + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    }
    return files;
}

// Every installed desktop entry by its id; the first folder holding an id wins.
class EntryIndex {
public:
    EntryIndex() {
        for (const QString& folder : applicationFolders()) {
            const QString base = QDir(folder).absolutePath() + QLatin1Char('/');
            QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // The id is the path below the folder with slashes turned into dashes:
                // kde/mail.desktop becomes kde-mail.desktop.
                QString id = path.mid(base.size());
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                if (!byId.contains(id)) {
                    byId.insert(id, path);
                    order << id;
                }
            }
        }
    }
    QString find(const QString& id) const { return byId.value(id); }
    QHash<QString, QString> byId;
    // Ids in the order they were found, so installed entries are scanned in folder order.
    QStringList order;
};

} // namespace

QString DefaultApplications::FindEntry(const QString& desktopId) {
    // Builds a fresh index, rescanning every application folder, on each call.
    return EntryIndex().find(desktopId);
}

QStringList DefaultApplications::For(const QStringList& mimeTypes) {
    const EntryIndex index;
    QStringList found;
    QSet<QString> seen;
    // Duplicates are caught by file path, so an id repeated across lists counts once. A path is
    // marked seen even when its entry proves unusable, so it is never read twice.
    const auto add = [&](const QString& id) {
        const QString path = index.find(id);
        if (path.isEmpty() || seen.contains(path))
            return;
        seen.insert(path);
        if (DesktopEntry::Read(path))
            found << path;
    };

    QList<Groups> lists;
    for (const QString& file : listFiles())
        lists << readList(file);

    // Defaults of every type come first, types in the order given, so a parent type's default
    // ranks above a child type's added associations.
    for (const QString& type : mimeTypes)
        for (const Groups& g : lists)
            for (const QString& id : g.value(QStringLiteral("Default Applications")).value(type))
                add(id);

    // Associations removed in a list hide that application in the same and less important lists.
    for (const QString& type : mimeTypes) {
        // Removals start empty for each type. They only hold back later additions and do not
        // withdraw an id already taken as a default.
        QSet<QString> removed;
        for (const Groups& g : lists) {
            for (const QString& id : g.value(QStringLiteral("Removed Associations")).value(type))
                removed.insert(id);
            for (const QString& id : g.value(QStringLiteral("Added Associations")).value(type))
                if (!removed.contains(id))
                    add(id);
        }
        // Then the installed applications that declare the type themselves.
        for (const QString& id : index.order) {
            // Entries already found, or removed for this type, are skipped before their file is
            // opened.
            if (removed.contains(id) || seen.contains(index.find(id)))
                continue;
            QFile file(index.find(id));
            if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
                continue;
            for (const QByteArray& raw : file.readAll().split('\n')) {
                const QByteArray line = raw.trimmed();
                // mid(9) drops the nine characters of "MimeType=". Only the first such line is
                // read, and the scan stops there whether or not the type is listed.
                if (!line.startsWith("MimeType="))
                    continue;
                const QStringList types =
                    QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
                if (types.contains(type))
                    add(id);
                break;
            }
        }
    }
    return found;
}
