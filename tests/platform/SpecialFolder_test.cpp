/*
 * Tests SpecialFolder::Preferences: an absolute XDG_CONFIG_HOME is returned without its trailing
 * slash and made as a folder closed to group and others; a relative, empty or unset value falls
 * back to HOME/.config, which is made too. With HOME unset as well, the result is a null string
 * and no /.config is made. ConfigHome sets the variable for one case and restores it afterwards.
 */
#include "platform/SpecialFolder.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Sets XDG_CONFIG_HOME (or clears it, for a null value) for one test and restores it after.
class ConfigHome {
public:
    // A null value unsets the variable, while an empty but non-null one sets it to empty, so the
    // tests can tell "unset" from "set to nothing".
    explicit ConfigHome(const QByteArray& value)
        : had(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), saved(qgetenv("XDG_CONFIG_HOME")) {
        if (value.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", value);
    }
    // Restores the earlier value if there was one; otherwise the variable is unset again.
    ~ConfigHome() {
        if (had)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    bool had;
    QByteArray saved;
};

TEST(SpecialFolder, PreferencesIsTheConfigHomeMadeForTheOwnerOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wanted = dir.filePath("a/b/config");
    // The slash is passed in but left out of the expected result, so the returned path must come
    // without it.
    ConfigHome home(QFile::encodeName(wanted + "/"));
    EXPECT_EQ(SpecialFolder::Preferences(), wanted);
    const QFileInfo info(wanted);
    EXPECT_TRUE(info.isDir());
    // Group read, other read and other write must all be clear; the owner's bits are not checked.
    EXPECT_EQ(
        info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
}

TEST(SpecialFolder, ARelativeOrEmptyConfigHomeMeansDotConfigInHome) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir.path()));
    // Relative, set-but-empty and unset each give HOME/.config.
    for (const QByteArray& value : {QByteArray("relative/config"), QByteArray(""), QByteArray()}) {
        ConfigHome home(value);
        EXPECT_EQ(SpecialFolder::Preferences(), dir.filePath(".config")) << value.constData();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath(".config")).isDir());
    qputenv("HOME", savedHome);
}

// Without HOME the home folder would be "/": there is no folder then, and none is made.
TEST(SpecialFolder, WithoutHomeAndConfigHomeThereIsNone) {
    const QByteArray savedHome = qgetenv("HOME");
    // Records whether /.config existed beforehand, so the final check asks only that nothing was
    // created.
    const bool rootConfigThere = QFileInfo::exists("/.config");
    qunsetenv("HOME");
    for (const QByteArray& value : {QByteArray(), QByteArray(""), QByteArray("relative/config")}) {
        ConfigHome home(value);
        EXPECT_EQ(SpecialFolder::Preferences(), QString()) << value.constData();
    }
    EXPECT_EQ(QFileInfo::exists("/.config"), rootConfigThere);
    qputenv("HOME", savedHome);
}
} // namespace
