/*
 * Tests ProjectSounds. Numbers 1 to 12 play Geluid01.wav to Geluid12.wav from the resource folder,
 * each read on first use and kept afterwards; 14 plays a file path given by the user; other
 * numbers do nothing. The fixture writes twelve tiny WAVE files, clears the cache, points
 * ResourceFolder at the temporary folder and replaces the player with one that records file names,
 * undoing all of this in TearDown. The final test runs only on a machine without audio output.
 */
#include "platform/ProjectSounds.h"
#include "platform/ResourceFolder.h"
#include "support/LogCapture.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// RIFF size 36 is the 44-byte file minus its first 8 bytes. The fmt chunk has 16 bytes: PCM (1), 1
// channel, 8000 Hz, byte rate 8000 (8000 × 1 × 8 / 8), block align 1 and 8 bits. The data chunk is
// empty.
QByteArray tinyWave() {
    // 44-byte header of an empty 8 kHz mono 8-bit PCM WAVE file.
    QByteArray h("RIFF");
    // Writes least significant byte first, as WAVE requires.
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            h.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](quint16 v) { h.append(char(v & 0xff)).append(char(v >> 8)); };
    u32(36);
    h.append("WAVEfmt ");
    u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
    h.append("data");
    u32(0);
    return h;
}

class ProjectSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (int n = 1; n <= 12; ++n)
            put(ProjectSounds::FileName(n), tinyWave());
        // Clears the cache before redirecting the folder, so no sound loaded by an earlier test is
        // reused.
        ProjectSounds::ResetForTests();
        ResourceFolder::SetPathForTests(folder.path());
        ProjectSounds::SetPlayerForTests([this](const QString& p) { played << QFileInfo(p).fileName(); });
    }
    void TearDown() override {
        ProjectSounds::SetPlayerForTests({});
        ResourceFolder::SetPathForTests({});
        ProjectSounds::ResetForTests();
    }
    void put(const QString& name, const QByteArray& bytes) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir folder;
    QStringList played;
};

TEST_F(ProjectSoundsTest, NumbersSelectTheTwelveSoundsInOrderAndNothingElse) {
    EXPECT_EQ(ProjectSounds::FileName(1), "Geluid01.wav");
    EXPECT_EQ(ProjectSounds::FileName(12), "Geluid12.wav");
    // Only 1, 7 and 12 play; Geluid03.wav never appears, so the path argument is not used for
    // numbers 1 to 12.
    for (int n : {-1, 0, 1, 7, 12, 13, 15, 99})
        ProjectSounds::Play(n, folder.filePath("Geluid03.wav"));
    EXPECT_EQ(played, (QStringList{"Geluid01.wav", "Geluid07.wav", "Geluid12.wav"}));
}

// Sound 5 is missing and sound 6 is not a sound at their first use; that failure sticks even after
// good files are written back. Sound 4 plays normally.
TEST_F(ProjectSoundsTest, ASoundMissingAtItsFirstUseStaysSilentForTheRun) {
    ASSERT_TRUE(QFile::remove(folder.filePath("Geluid05.wav")));
    put("Geluid06.wav", "not a sound at all");
    ProjectSounds::Play(5, {});
    ProjectSounds::Play(6, {});
    put("Geluid05.wav", tinyWave());
    put("Geluid06.wav", tinyWave());
    ProjectSounds::Play(5, {});
    ProjectSounds::Play(6, {});
    ProjectSounds::Play(4, {});
    EXPECT_EQ(played, QStringList{"Geluid04.wav"});
    EXPECT_FALSE(ProjectSounds::IsLoaded(5));
    EXPECT_TRUE(ProjectSounds::IsLoaded(4));
}

// The second play succeeds after the file is deleted, because the sound is already held in memory.
TEST_F(ProjectSoundsTest, ALoadedSoundIsReadOnceAndKeptWhenItsFileGoesAway) {
    ProjectSounds::Play(2, {});
    ASSERT_TRUE(QFile::remove(folder.filePath("Geluid02.wav")));
    ProjectSounds::Play(2, {});
    EXPECT_EQ(played, (QStringList{"Geluid02.wav", "Geluid02.wav"}));
}

// An existing file plays under its name, spaces and shell characters included, and its contents
// are left to the media player. An empty path, a missing file or a folder plays nothing.
TEST_F(ProjectSoundsTest, TheUsersFileIsAPlainPathThatMustExist) {
    const QString odd = folder.filePath("my sound $(rm -rf x) 'q'.aiff");
    put(QFileInfo(odd).fileName(), "any bytes: the media player decides");
    ProjectSounds::Play(14, odd);
    ProjectSounds::Play(14, {});
    ProjectSounds::Play(14, folder.filePath("gone.wav"));
    ProjectSounds::Play(14, folder.path()); // a folder is no sound
    EXPECT_EQ(played, QStringList{QFileInfo(odd).fileName()});
}

} // namespace

namespace {

// Three play requests, two numbered and one by path, produce a single log line. The reset at the
// end keeps the "no device" state out of later tests.
TEST(ProjectSoundsOutput, WithoutAnAudioDeviceSoundsStaySilentAndSaySoOnce) {
    if (!QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "this machine has an audio output";
    LogCapture log;
    ProjectSounds::ResetForTests();
    ProjectSounds::Play(1, {});
    ProjectSounds::Play(1, {});
    ProjectSounds::Play(14, ResourceFolder::File("Geluid02.wav"));
    EXPECT_EQ(log.bodies(), QStringList{" ProjectSounds: no audio output device, sounds stay silent"});
    ProjectSounds::ResetForTests();
}

} // namespace
