/*
 * Puts the shipped texts folder and Dutch alone in force on construction, and clears both
 * overrides on destruction.
 */
#include "support/ShippedDutch.h"

#include "platform/TextTable.h"

ShippedDutch::ShippedDutch() {
    TextTable::SetFolderForTests(QStringLiteral(VANTLER_SOURCE_DIR "/resources/texts"));
    TextTable::SetLanguagesForTests({QStringLiteral("nl")});
}

ShippedDutch::~ShippedDutch() {
    TextTable::SetFolderForTests(QString());
    TextTable::SetLanguagesForTests({});
}
