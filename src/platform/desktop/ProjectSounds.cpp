/*
 * Plays the twelve project sounds and a user-chosen file. Each project sound has a slot in one
 * static State: on its first Play the resource file is checked once for a WAVE header, and a
 * QSoundEffect is then made on first playing and reused. User files get one QMediaPlayer per path.
 * A player function set for tests receives every path in place of audio, and all sound objects are
 * children of the application object.
 */
#include "platform/desktop/ProjectSounds.h"

#include "platform/ResourceFolder.h"
#include "platform/SystemLog.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>
#include <array>

namespace {

struct SoundItem {
    bool loaded = false; // the one load attempt was made
    QString path;        // empty: no sound for the rest of the run
    // Turns null once the effect is deleted, so the next play creates a new one.
    QPointer<QSoundEffect> effect;
};

struct State {
    // Indexed by soundNumber - 1: sound 1 is slot 0, sound 12 is slot 11.
    std::array<SoundItem, ProjectSounds::LastProjectSound> items;
    QHash<QString, QPointer<QMediaPlayer>> userPlayers;
    ProjectSounds::Player player;
    // Keeps the missing-device line to one per run, until ResetForTests.
    bool toldNoDevice = false;
};

State& state() {
    static State s;
    return s;
}

// A WAVE file starts with "RIFF", a length and "WAVE".
bool isWaveFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    // Bytes 0–3 must be "RIFF" and bytes 8–11 "WAVE"; the length field in between is not checked.
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// Sound objects hang off the application object so they end with it, after the event loop.
QObject* owner() {
    return QCoreApplication::instance();
}

bool haveOutputDevice() {
    // Asked on every play, so a device that appears later is used.
    if (!QMediaDevices::audioOutputs().isEmpty())
        return true;
    if (!state().toldNoDevice) {
        state().toldNoDevice = true;
        SystemLog::Write(SystemLog::LongTime() +
                         QStringLiteral(" ProjectSounds: no audio output device, sounds stay silent"));
    }
    return false;
}

void playProjectSound(SoundItem& item) {
    // The test player takes over entirely, even without an application object or a device.
    if (state().player) {
        state().player(item.path);
        return;
    }
    if (!owner() || !haveOutputDevice())
        return;
    if (!item.effect) {
        item.effect = new QSoundEffect(owner());
        item.effect->setSource(QUrl::fromLocalFile(item.path));
    }
    // A sound still loading plays as soon as it has loaded.
    item.effect->play();
}

void playUserFile(const QString& path) {
    if (state().player) {
        state().player(path);
        return;
    }
    if (!owner() || !haveOutputDevice())
        return;
    // One player per file: the same file again starts over instead of piling up players.
    QPointer<QMediaPlayer>& player = state().userPlayers[path];
    // Null on first use of this path or after the player was deleted.
    if (!player) {
        player = new QMediaPlayer(owner());
        player->setAudioOutput(new QAudioOutput(player));
        player->setSource(QUrl::fromLocalFile(path));
    } else {
        player->setPosition(0);
    }
    player->play();
}

} // namespace

QString ProjectSounds::FileName(int soundNumber) {
    if (soundNumber < FirstProjectSound || soundNumber > LastProjectSound)
        return {};
    // For example, 7 gives "Geluid07.wav" and 12 gives "Geluid12.wav".
    return QStringLiteral("Geluid%1.wav").arg(soundNumber, 2, 10, QLatin1Char('0'));
}

void ProjectSounds::Play(int soundNumber, const QString& soundFile) {
    if (soundNumber >= FirstProjectSound && soundNumber <= LastProjectSound) {
        SoundItem& item = state().items[soundNumber - 1];
        if (!item.loaded) {
            // Set before the check, so a missing or non-WAVE file is never looked up again.
            item.loaded = true;
            const QString path = ResourceFolder::File(FileName(soundNumber));
            if (isWaveFile(path))
                item.path = path;
        }
        if (!item.path.isEmpty())
            playProjectSound(item);
        return;
    }
    // A number of 13, or any other outside 1..12 and 14, does nothing; the user sound also needs
    // an existing regular file.
    if (soundNumber == UserSound && !soundFile.isEmpty() && QFileInfo(soundFile).isFile())
        playUserFile(soundFile);
}

bool ProjectSounds::IsLoaded(int soundNumber) {
    if (soundNumber < FirstProjectSound || soundNumber > LastProjectSound)
        return false;
    // Does not load anything: false until a Play has found the WAVE file.
    return !state().items[soundNumber - 1].path.isEmpty();
}

void ProjectSounds::SetPlayerForTests(Player player) {
    state().player = std::move(player);
}

void ProjectSounds::ResetForTests() {
    for (SoundItem& item : state().items) {
        // Deleted explicitly, because the application object that owns it outlives a test.
        delete item.effect.data();
        item = SoundItem{};
    }
    for (const QPointer<QMediaPlayer>& p : std::as_const(state().userPlayers))
        delete p.data();
    state().userPlayers.clear();
    state().toldNoDevice = false;
}
