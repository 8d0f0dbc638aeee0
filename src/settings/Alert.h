#pragma once

#include <QString>
#include <QtGlobal>

// One per-sender alert: a message whose sender address contains `Email` fires it. `Geluid` is
// the row of the preferences window's sound list, so the sound number is `Geluid` - 1 (0: none,
// 2..13: project sounds 1..12, 15: `SoundFile`).
class Alert {
public:
    QString Email;
    qint32 Geluid = 0;
    QString SoundFile;
};
