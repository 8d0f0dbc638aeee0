#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The rows of the preferences window's interval and sound choices and how a row corresponds to
// the number an account or an alert stores. A row index of -1 means no row is selected.
//
// Sound rows (sixteen): 0 "none", 1 separator, 2..13 the project sounds 1..12, 14 separator,
// 15 the user's own file. The sound number of a row is the row minus 1. An account stores the
// sound number; an alert stores the row itself.
class PrefChoices {
public:
    static constexpr int IntervalRowCount = 6;
    static constexpr int SoundRowCount = 16;
    static constexpr int PersonalRow = 15;
    static constexpr int NotifyTypeCount = 4;

    // The minutes of the six interval rows: 5, 10 ... 30.
    static QList<int> IntervalRowMinutes();
    // An interval row's text: the number of minutes, then the word (" Minuten").
    static QString IntervalText(int minutes, const QString& word);

    struct SoundRow {
        QString text;
        bool separator = false;
        bool operator==(const SoundRow&) const = default;
    };
    // none; separator; word + "01" .. word + "12"; separator; personal.
    static QList<SoundRow> SoundRows(const QString& none, const QString& word, const QString& personal);

    // The interval rows that show a stored interval: the six, and the stored one in its place
    // among them when it is none of them, so that it shows as itself and an unchanged form keeps
    // it. 0 (a settings file without the interval) adds no row: no row shows, and none saves 0.
    static QList<int> IntervalChoices(int stored);
    // The row of an interval among the rows; -1 (no row) when it is not there.
    static int IntervalRow(const QList<int>& choices, int minutes);
    // The interval a row stands for; no row gives 0.
    static int IntervalFromRow(const QList<int>& choices, int row);

    // Account: row = sound number + 1; a number without a row of its own shows no row.
    static int AccountSoundRow(int soundNumber);
    static int AccountSoundFromRow(int row) { return row - 1; }
    // Alert: the stored row itself, when it is one of the sixteen.
    static int AlertSoundRow(int storedRow);
    static int AlertSoundFromRow(int row) { return row; }

    // The radio button of a stored notification style; -1 for a style without a button.
    static int NotifyTypeButton(int notifyType);

    // What choosing a sound row does: play a project sound, ask for a file, or nothing.
    enum class Preview { Nothing, ProjectSound, ChooseFile };
    static Preview PreviewFor(int row);
    // The project sound (1..12) that a row plays; 0 for the other rows.
    static int ProjectSoundOfRow(int row);
};
