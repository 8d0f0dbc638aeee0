// Lists of strings kept as arrays of strings.
#include "PlistTestTools.h"
#include "plist/plist.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PlistTestTools;

namespace {

// The file named here is never written, so every test starts with an empty root and builds its
// values through setters.
class PlistStringList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = std::make_unique<plist>(dir.filePath(QStringLiteral("l.plist")));
    }
    LogCapture log;
    QTemporaryDir dir;
    std::unique_ptr<plist> file;
};

// One SetList call: fault labels the case, strings is the source, first and last are inclusive
// indices before clamping, and stored is what GetList must return.
struct RangeCase {
    const char* fault;
    QStringList strings;
    qint32 first;
    qint32 last;
    QStringList stored;
};

} // namespace

// Before each case, L is set to four old rows, so a shorter result proves the key was replaced and
// not added to.
TEST_F(PlistStringList, SetListStoresTheClampedRangeAndReplacesTheKey) {
    const QStringList abc{"a", "b", "c"};
    // Out-of-range bounds are clamped, not refused. A first beyond the end falls back to 0, so
    // 5..1 keeps a and b, and a last before the first stores an empty array, not an error.
    const std::vector<RangeCase> cases = {
        {"the whole list", abc, 0, 2, abc},
        {"a middle part", abc, 1, 1, {"b"}},
        {"last beyond the end is held to the end", abc, 1, 9, {"b", "c"}},
        {"first beyond the end starts at 0", abc, 5, 1, {"a", "b"}},
        {"first below 0 starts at 0", abc, -3, 0, {"a"}},
        {"end before start stores an empty array", abc, 2, 1, {}},
        {"an empty list stores an empty array", {}, 0, 5, {}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.fault);
        file->root->SetList(QStringLiteral("L"), {"old", "rows", "here", "x"}, 0, 3);
        file->root->SetList(QStringLiteral("L"), c.strings, c.first, c.last);
        EXPECT_FALSE(file->error) << file->errorMessage.toStdString();
        EXPECT_EQ(file->root->GetType(QStringLiteral("L")), QStringLiteral("array"));
        // Pre-filled so the comparison shows that GetList replaces the list's old contents.
        QStringList back{"caller's"};
        file->root->GetList(QStringLiteral("L"), back, 0);
        EXPECT_EQ(back, c.stored);
    }
}

// Base 1 puts one empty string in front, so the first stored string lands at index 1.
TEST_F(PlistStringList, GetListWithBaseOneStartsWithAnEmptyString) {
    file->root->SetList(QStringLiteral("L"), {"x", "y"}, 0, 1);
    QStringList back;
    file->root->GetList(QStringLiteral("L"), back, 1);
    EXPECT_EQ(back, (QStringList{"", "x", "y"}));
}

// On a dict, AppendList sets the error message and adds nothing. On an array, each call appends a
// single element that is itself an array of the clamped range: 1..7 of a, b, c gives b and c, and
// an empty list gives an empty array. The saved file must read back to the same tree.
TEST_F(PlistStringList, AppendListAddsOneArrayElementOrRefusesOnADict) {
    file->root->AppendList({"a"}, 0, 0);
    EXPECT_EQ(file->errorMessage, QStringLiteral("root is not an array"));
    EXPECT_EQ(file->root->count(), 0);

    ASSERT_TRUE(file->root->AddArray(QStringLiteral("Rows")));
    const auto rows = file->root->child(QStringLiteral("Rows"));
    rows->AppendList({"a", "b", "c"}, 1, 7);
    rows->AppendList({}, 0, 0);
    EXPECT_FALSE(file->error);
    EXPECT_EQ(TreeText(*rows), QStringLiteral("0 (array)\n  0 (string) = b\n  1 (string) = c\n1 (array)\n"));
    ASSERT_TRUE(file->Save());
    plist again(file->SavePath());
    EXPECT_EQ(TreeText(*again.root), TreeText(*file->root));
}

// GetList on a key that holds a plain value leaves the caller's list as it was and reports the key
// through errorMessage.
TEST_F(PlistStringList, AListUnderAPlainValueIsLeftAlone) {
    file->root->SetString(QStringLiteral("S"), QStringLiteral("v"));
    QStringList back{"kept"};
    file->root->GetList(QStringLiteral("S"), back, 0);
    EXPECT_EQ(back, QStringList{"kept"});
    EXPECT_EQ(file->errorMessage, QStringLiteral("Child exists: S already exists"));
}
