/*
 * Checks that dumping a property list, with a string and a twenty-element integer array, changes
 * the system clipboard exactly once and leaves it holding the same text that DumpText returns,
 * indented with tabs and ending each line with a carriage return.
 */
#include "PlistTestTools.h"
#include "plist/plist.h"
#include "support/LogCapture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PlistDumpGui, TheDumpSetsTheSystemClipboardOnceWithTheWholeText) {
    LogCapture log;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    plist file(dir.filePath(QStringLiteral("d.plist")));
    file.root->SetString(QStringLiteral("Name"), QStringLiteral("x"));
    file.root->AddArray(QStringLiteral("List"));
    for (int i = 0; i < 20; ++i)
        file.root->child(QStringLiteral("List"))->AppendInteger(i);

    // The count starts before Dump, so a dump that set the clipboard piece by piece would raise it
    // above one.
    int changes = 0;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { ++changes; });
    file.Dump();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), file.DumpText());
    EXPECT_TRUE(file.DumpText().endsWith(
        QStringLiteral("\t\t<integer>19</integer>\r\t</array>\r</dict>\r</plist>\r")));
}
