/*
 * Pure functions that map the numbers stored in accounts and alerts to rows of the interval and
 * sound choices, and rows back to numbers. None of them keeps state, so the window and the form
 * helpers can call them in any order.
 */
#include "prefwindow/PrefChoices.h"

#include <algorithm>

QList<int> PrefChoices::IntervalRowMinutes() {
    QList<int> minutes;
    // i * 5 gives 5, 10, 15, 20, 25, 30.
    for (int i = 1; i <= IntervalRowCount; ++i)
        minutes << i * 5;
    return minutes;
}

QString PrefChoices::IntervalText(int minutes, const QString& word) {
    return QString::number(minutes) + word;
}

QList<PrefChoices::SoundRow> PrefChoices::SoundRows(const QString& none, const QString& word,
                                                    const QString& personal) {
    QList<SoundRow> rows;
    rows << SoundRow{none, false} << SoundRow{QString(), true};
    for (int n = 1; n <= 12; ++n)
        rows << SoundRow{word + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')), false};
    rows << SoundRow{QString(), true} << SoundRow{personal, false};
    return rows;
}

QList<int> PrefChoices::IntervalChoices(int stored) {
    QList<int> choices = IntervalRowMinutes();
    // lower_bound keeps the list ascending. A stored 12 goes between 10 and 15, giving 5, 10, 12,
    // 15, 20, 25, 30; a stored 45 goes after 30.
    if (stored != 0 && !choices.contains(stored))
        choices.insert(std::lower_bound(choices.begin(), choices.end(), stored), stored);
    return choices;
}

int PrefChoices::IntervalRow(const QList<int>& choices, int minutes) {
    // indexOf returns qsizetype, so the result is narrowed to int; a missing value gives -1.
    return int(choices.indexOf(minutes));
}

int PrefChoices::IntervalFromRow(const QList<int>& choices, int row) {
    return row >= 0 && row < choices.size() ? choices[row] : 0;
}

int PrefChoices::AccountSoundRow(int soundNumber) {
    // Sound numbers -1..14 map to rows 0..15. For example, -1 becomes row 0 ("none") and 3 becomes
    // row 4; 15 or -2 give -1.
    if (soundNumber < -1 || soundNumber > SoundRowCount - 2)
        return -1;
    return soundNumber + 1;
}

int PrefChoices::AlertSoundRow(int storedRow) {
    return storedRow >= 0 && storedRow < SoundRowCount ? storedRow : -1;
}

int PrefChoices::NotifyTypeButton(int notifyType) {
    return notifyType >= 0 && notifyType < NotifyTypeCount ? notifyType : -1;
}

PrefChoices::Preview PrefChoices::PreviewFor(int row) {
    // ProjectSoundOfRow is 0 for every row outside 2..13, so only project-sound rows take this
    // branch.
    if (ProjectSoundOfRow(row) > 0)
        return Preview::ProjectSound;
    if (row == PersonalRow)
        return Preview::ChooseFile;
    return Preview::Nothing;
}

int PrefChoices::ProjectSoundOfRow(int row) {
    // Row 2 gives sound 1 and row 13 gives 12. Rows 0, 1, 14 and 15 give numbers outside 1..12, so
    // they return 0.
    const int number = row - 1;
    return number >= 1 && number <= 12 ? number : 0;
}
