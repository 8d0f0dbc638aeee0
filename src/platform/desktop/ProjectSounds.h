#pragma once

#include <QString>
#include <functional>

// The program's twelve alert sounds ("Geluid01.wav" to "Geluid12.wav" in the resources folder)
// and the user's own sound file. A project sound is looked up on its first use only: one that is
// missing or not a WAVE file then stays silent for the rest of the run, one that loaded is the
// same sound object on every use. Playing never blocks; without an audio output device nothing
// plays and one log line says so.
class ProjectSounds {
public:
    static constexpr int FirstProjectSound = 1;
    static constexpr int LastProjectSound = 12;
    static constexpr int UserSound = 14;

    // 1..12 a project sound, 14 the file at soundFile (a plain path, never interpreted), any
    // other number nothing.
    static void Play(int soundNumber, const QString& soundFile);

    // "Geluid01.wav" .. "Geluid12.wav"; empty for other numbers.
    static QString FileName(int soundNumber);

    // Whether project sound n has loaded (its first use found a WAVE file).
    static bool IsLoaded(int soundNumber);

    // Test hooks. The player receives the file of every sound that would play; an empty
    // function restores the audio output. Reset forgets every loaded sound (a fresh run).
    using Player = std::function<void(const QString& path)>;
    static void SetPlayerForTests(Player player);
    static void ResetForTests();
};
