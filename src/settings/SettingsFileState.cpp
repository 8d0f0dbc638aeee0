/*
 * Records what a settings file holds as a comparable value: Of reads through the name, and a
 * failed open or read gives Unreadable; Holding keeps only a SHA-256 hash, so two Read states
 * match when their bytes do.
 */
#include "settings/SettingsFileState.h"

#include <QCryptographicHash>
#include <QFile>
#include <sys/stat.h>

SettingsFileState SettingsFileState::Holding(const QByteArray& bytes) {
    SettingsFileState state;
    state.kind = Kind::Read;
    state.hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return state;
}

SettingsFileState SettingsFileState::Of(const QString& file) {
    struct stat st {};
    // lstat rather than stat, so a broken link still counts as present.
    if (file.isEmpty() || ::lstat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        SettingsFileState state;
        state.kind = Kind::Unreadable;
        return state;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        SettingsFileState state;
        state.kind = Kind::Unreadable;
        return state;
    }
    return Holding(bytes);
}
