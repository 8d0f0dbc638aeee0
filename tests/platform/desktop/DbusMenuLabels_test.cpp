#include "platform/desktop/DbusMenuLabels.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// What Qt sends over dbusmenu for an item's text: the first '&' that is not the last character
// becomes '_'.
QString QtExport(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    if (at < 0 || at == text.size() - 1)
        return text;
    QString wire = text;
    wire[at] = QLatin1Char('_');
    return wire;
}

// What a host shows for a dbusmenu label: "_x" is x marked as shortcut, "__" one '_'.
QString HostShows(const QString& label) {
    static const QRegularExpression mark(QStringLiteral("_(.)"));
    QString shown = label;
    return shown.replace(mark, QStringLiteral("\\1"));
}

struct LabelCase {
    const char* name;
    const char* sent; // the text as mail sent it
};

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, AHostShowsTheTextAsSent) {
    const QString sent = QString::fromUtf8(GetParam().sent);
    // What the program gives its menus: '&' doubled for Qt.
    const QString qt = QString(sent).replace(QLatin1Char('&'), QStringLiteral("&&"));
    EXPECT_EQ(DbusMenuLabels::Shown(qt), sent) << "a Qt menu";
    EXPECT_EQ(HostShows(QtExport(DbusMenuLabels::ExportText(qt))), sent) << "a status-notifier host";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Labels,
    ::testing::Values(LabelCase{"UnderscoreNotEatenAsShortcut", "ci_bot"}, LabelCase{"OneAmpersand", "R&D"},
                      LabelCase{"SecondAmpersandNotDoubled", "A & B & C"},
                      LabelCase{"DoubleAmpersand", "a && b"}, LabelCase{"DoubleUnderscores", "__init__"},
                      LabelCase{"UnderscoreThenAmpersand", "a_&b"},
                      LabelCase{"AmpersandThenUnderscore", "&_"}, LabelCase{"AmpersandAlone", "&"},
                      LabelCase{"UnderscoreAlone", "_"}, LabelCase{"AmpersandLast", "Tom &"},
                      LabelCase{"Plain", "Welcome aboard"}, LabelCase{"Empty", ""},
                      LabelCase{"NonAscii", "Caf\xc3\xa9 _&_ na\xc3\xafve"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Labels, AQtShortcutMarkIsDroppedNotShown) {
    EXPECT_EQ(DbusMenuLabels::Shown(QStringLiteral("&Quit")), QStringLiteral("Quit"));
    EXPECT_EQ(HostShows(QtExport(DbusMenuLabels::ExportText(QStringLiteral("&Quit")))),
              QStringLiteral("Quit"));
}

} // namespace
