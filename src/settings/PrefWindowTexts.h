#pragma once

#include <QString>

// The preferences window's own localisable texts (keys "PrefWindow." and the name), looked up
// anew on every call like every localisable text.
class PrefWindowTexts {
public:
    static QString _Geen();
    static QString _Geluid();
    static QString _Minuten();
    static QString _EMailadres();
    static QString _Gebruikersnaam();
    static QString _Wachtwoord();
    static QString _Sticky();
    static QString _Afbreken();
    static QString _Opslaan();
    static QString _Nieuw();
    static QString _Aanpassen();
    static QString _Wissen();
    static QString _Gereed();
    static QString XPersonal();
    static QString XAlerts();
};
