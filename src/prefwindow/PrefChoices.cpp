#include "prefwindow/PrefChoices.h"

#include <algorithm>
#include <cmath>

QStringList PrefChoices::IntervalRowTexts(const QString& minutes) {
    QStringList rows;
    for (int i = 1; i <= IntervalRowCount; ++i)
        rows << QString::number(i * 5) + minutes;
    return rows;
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

int PrefChoices::IntervalRow(int minutes) {
    if (minutes <= 0)
        return -1;
    const int row = static_cast<int>(std::lround(minutes / 5.0)) - 1;
    return std::clamp(row, 0, IntervalRowCount - 1);
}

int PrefChoices::IntervalFromRow(int row) {
    if (row < 0 || row >= IntervalRowCount)
        return 0;
    return (row + 1) * 5;
}

int PrefChoices::AccountSoundRow(int soundNumber) {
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
    if (ProjectSoundOfRow(row) > 0)
        return Preview::ProjectSound;
    if (row == PersonalRow)
        return Preview::ChooseFile;
    return Preview::Nothing;
}

int PrefChoices::ProjectSoundOfRow(int row) {
    const int number = row - 1;
    return number >= 1 && number <= 12 ? number : 0;
}
