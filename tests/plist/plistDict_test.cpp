/*
 * Tests plistDict, a node of a property-list tree that stores leaf values as text beside their
 * type names and holds child dict and array nodes. Most tests run on a tree owned by a plist file
 * object, so each failed operation sets that file's error flag and message, which the tests
 * compare word for word; a few use a loose node with no file to show that errors then go nowhere.
 * Table-driven tests give each row its own child dict, named by the row's description, and clear
 * the file's error state. They then run the row and compare the key's type, stored text and error.
 * TreeText snapshots taken before and after an operation show that a refused operation leaves the
 * tree unchanged.
 */
#include "PlistTestTools.h"
#include "plist/plist.h"
#include "plist/plistDict.h"

#include <QLocale>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using PlistTestTools::TreeText;

namespace {

// A tree owned by a file object (a file that does not exist yet), so errors have a place to go.
class OwnedTree : public ::testing::Test {
protected:
    // Setting up through ASSERT stops the test early if the temporary directory or the root node
    // is missing, so no test body runs against a null root.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The path lies inside a fresh temporary directory, so the file does not exist yet and no
        // load can put keys into the root.
        file = std::make_unique<plist>(dir.filePath(QStringLiteral("t.plist")));
        // The test keeps its own shared pointer to the root, so calls read as root->… while the
        // file object still owns the tree.
        root = file->root;
        ASSERT_TRUE(root);
    }
    // The directory must outlive the file object, and members are destroyed in reverse order, so
    // file goes before dir.
    QTemporaryDir dir;
    std::unique_ptr<plist> file;
    std::shared_ptr<plistDict> root;
};

// Re-exports MakeTwo through a using-declaration so the date test can call it directly as
// Exposed::MakeTwo.
struct Exposed : plistDict {
    using plistDict::MakeTwo;
};

// Builds a UTC QDateTime, so expected date texts end in Z with no local-zone shift.
QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

// --- Node tree ---

TEST_F(OwnedTree, ChildCreatesAnEmptyDictOnceAndReturnsTheSameNodeAfter) {
    // The first call finds no key, so it creates an empty dict node and records the key with type
    // "dict".
    auto a = root->child(QStringLiteral("Window"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(root->Exists(QStringLiteral("Window")));
    EXPECT_EQ(root->count(), 1);
    EXPECT_EQ(root->GetType(QStringLiteral("Window")), QStringLiteral("dict"));
    EXPECT_EQ(a->name, QStringLiteral("Window"));
    EXPECT_FALSE(a->isArray);
    // The parent link is a raw pointer to the root, while the root holds the child through a
    // shared pointer.
    EXPECT_EQ(a->parent, root.get());
    // RootClass walks up to the owning plist file; this is the path error reports take.
    EXPECT_EQ(a->RootClass(), file.get());
    // A second call returns the same shared node and adds no second key, so the count stays 1.
    EXPECT_EQ(root->child(QStringLiteral("Window")), a);
    EXPECT_EQ(root->count(), 1);
    EXPECT_FALSE(file->error);
}

// child on a key that holds a leaf returns null and reports, but keeps the leaf's type and text.
TEST_F(OwnedTree, ChildOfALeafKeyIsNullAndLeavesTheLeafAndTheError) {
    root->SetString(QStringLiteral("Name"), QStringLiteral("x"));
    EXPECT_EQ(root->child(QStringLiteral("Name")), nullptr);
    EXPECT_TRUE(file->error);
    EXPECT_EQ(file->errorMessage, QStringLiteral("Child exists: Name already exists"));
    EXPECT_EQ(root->GetType(QStringLiteral("Name")), QStringLiteral("string"));
    EXPECT_EQ(root->values.value(QStringLiteral("Name")), QStringLiteral("x"));
}

// Dict, array and leaf keys are all tried again, and each repeat must fail with the same "Child
// exists" message pattern.
TEST_F(OwnedTree, AddChildOfAnyExistingKeyIsRefused) {
    root->AddChild(QStringLiteral("D"));
    root->AddArray(QStringLiteral("A"));
    root->SetInteger(QStringLiteral("I"), 1);
    const QString before = TreeText(*root);
    for (const char* key : {"D", "A", "I"}) {
        root->AddChild(QString::fromLatin1(key));
        EXPECT_TRUE(file->error) << key;
        EXPECT_EQ(file->errorMessage,
                  QStringLiteral("Child exists: %1 already exists").arg(QLatin1String(key)));
    }
    // The snapshot shows that no refused AddChild overwrote or retyped an existing key.
    EXPECT_EQ(TreeText(*root), before);
    EXPECT_EQ(root->Children().size(), 2);
}

// Elements are keyed by their position as text, and index returns a node only for dict or array
// elements.
TEST_F(OwnedTree, IndexFindsOnlyContainerElementsInRange) {
    ASSERT_TRUE(root->AddArray(QStringLiteral("L")));
    auto list = root->child(QStringLiteral("L"));
    list->AppendDict();
    list->AppendString(QStringLiteral("leaf"));
    list->AppendArray();
    EXPECT_EQ(list->count(), 3);
    ASSERT_TRUE(list->index(0));
    EXPECT_EQ(list->index(0)->name, QStringLiteral("0"));
    // Element 1 is a string leaf, so it counts toward count() but index gives null.
    EXPECT_EQ(list->index(1), nullptr) << "a leaf element has no node";
    ASSERT_TRUE(list->index(2));
    EXPECT_TRUE(list->index(2)->isArray);
    // Both -1 and 3 (equal to the count) are out of range and give null rather than an error node.
    EXPECT_EQ(list->index(-1), nullptr);
    EXPECT_EQ(list->index(3), nullptr);
    // A default-constructed node starts with no keys.
    EXPECT_EQ(plistDict().count(), 0);
}

// A node with no parent has no file to report into, so SetError and later failures leave no trace
// the test can see.
TEST(plistDictErrors, ANodeWithoutAFileReportsNowhere) {
    plistDict loose;
    loose.SetError(true, QStringLiteral("nobody hears this"));
    loose.SetString(QStringLiteral("k"), QStringLiteral("v"));
    // The text "v" is no number, so the result is 0, not the default 5: the default applies only
    // when the key is missing.
    EXPECT_EQ(loose.GetInteger(QStringLiteral("k"), 5), 0);
    // k is a string leaf, so child refuses it just as it does in an owned tree.
    EXPECT_EQ(loose.child(QStringLiteral("k")), nullptr);
}

// The hook receives error messages only while the file's debug flag is on, and a successful call
// that clears the error sends nothing.
TEST_F(OwnedTree, ErrorsReachTheDebugHookOnlyWhenDebugIsSet) {
    QStringList shown;
    plist::SetDebugMessageHook([&](const QString& m) { shown << m; });
    root->SetString(QStringLiteral("S"), QStringLiteral("x"));
    // This type mismatch happens with debug off, so the hook stays empty.
    root->SetInteger(QStringLiteral("S"), 1);
    EXPECT_TRUE(shown.isEmpty());
    file->debug = true;
    root->SetInteger(QStringLiteral("S"), 1);
    // The mismatch just before it is the only message sent; this successful SetString only clears
    // the error.
    root->SetString(QStringLiteral("S"), QStringLiteral("y")); // success clears, shows nothing
    // Resetting the hook here drops the lambda that captures the local list by reference before
    // that list goes out of scope.
    plist::SetDebugMessageHook({});
    EXPECT_EQ(shown, QStringList{QStringLiteral("Type Mismatch: S is a string")});
}

// --- Typed values ---

struct GetterCase {
    // Names the case in traces and also serves as the key of the child dict the case runs in, so
    // every description must be unique.
    const char* fault;
    // Optional; an empty function means the case starts from a dict with no K.
    std::function<void(plistDict&)> setup;
    // Returns the getter's result as text, so each value type can be compared as a QString.
    std::function<QString(plistDict&)> call;
    QString result;
    QString typeAfter;  // type of key "K" afterwards
    QString valueAfter; // value text of "K" afterwards ("-" for none)
    QString message;    // "" when no error is left
};

TEST_F(OwnedTree, GettersCreateDefaultsAndReportWithExactMessages) {
    const QString K = QStringLiteral("K");
    auto str = [](const QString& s) { return s; };
    // Shortest round-trip formatting gives "2.5" for 2.5 and "143" for 143, matching how stored
    // texts are written.
    auto num = [](double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); };
    auto flag = [](bool b) { return QString::fromLatin1(b ? "true" : "false"); };
    // Several rows show a getter writing its default into a missing key with the getter's own
    // type. GetData is the exception: it stores a string. Most other rows show the conversions and
    // error messages for mismatched types.
    const std::vector<GetterCase> cases = {
        {"GetValue creates a missing key as string",
         {},
         [&](plistDict& n) { return str(n.GetValue(K, "INBOX")); },
         "INBOX",
         "string",
         "INBOX",
         ""},
        {"GetString creates a missing key as string",
         {},
         [&](plistDict& n) { return n.GetString(K, "INBOX"); },
         "INBOX",
         "string",
         "INBOX",
         ""},
        {"GetData creates a string, not data",
         {},
         [&](plistDict& n) { return n.GetData(K); },
         "",
         "string",
         "",
         ""},
        {"GetInteger creates an integer",
         {},
         [&](plistDict& n) { return num(n.GetInteger(K, 143)); },
         "143",
         "integer",
         "143",
         ""},
        {"GetInteger keeps the stored value over a new default", [&](plistDict& n) { n.GetInteger(K, 143); },
         [&](plistDict& n) { return num(n.GetInteger(K, 993)); }, "143", "integer", "143", ""},
        {"GetDouble creates a real",
         {},
         [&](plistDict& n) { return num(n.GetDouble(K, 2.5)); },
         "2.5",
         "real",
         "2.5",
         ""},
        {"GetReal creates a real", {}, [&](plistDict& n) { return num(n.GetReal(K)); }, "0", "real", "0", ""},
        {"GetBoolean creates the default",
         {},
         [&](plistDict& n) { return flag(n.GetBoolean(K, false)); },
         "false",
         "boolean",
         "false",
         ""},
        {"GetBoolean without default creates true",
         {},
         [&](plistDict& n) { return flag(n.GetBoolean(K)); },
         "true",
         "boolean",
         "true",
         ""},
        {"GetValue of a dict key is empty with a report", [&](plistDict& n) { n.AddChild(K); },
         [&](plistDict& n) { return n.GetValue(K); }, "", "dict", "-", "Key K does not exist"},
        {"GetString of an integer gives its text", [&](plistDict& n) { n.SetInteger(K, 143); },
         [&](plistDict& n) { return n.GetString(K); }, "143", "integer", "143", ""},
        {"GetInteger truncates a real", [&](plistDict& n) { n.SetDouble(K, 2.5); },
         [&](plistDict& n) { return num(n.GetInteger(K)); }, "2", "real", "2.5", ""},
        {"GetInteger of a date is -1", [&](plistDict& n) { n.SetDate(K, utc(2007, 3, 5, 9, 4, 3)); },
         [&](plistDict& n) { return num(n.GetInteger(K)); }, "-1", "date", "2007-03-05T09:04:03Z",
         "Type Mismatch: K is a date"},
        {"GetDouble of a date is -1", [&](plistDict& n) { n.SetDate(K, utc(2007, 3, 5, 9, 4, 3)); },
         [&](plistDict& n) { return num(n.GetDouble(K)); }, "-1", "date", "2007-03-05T09:04:03Z",
         "Type Mismatch: K is a date"},
        {"GetInteger of a dict is 0", [&](plistDict& n) { n.AddChild(K); },
         [&](plistDict& n) { return num(n.GetInteger(K, 7)); }, "0", "dict", "-",
         "Illegal Type: K is a dict"},
        {"GetDouble of an array is 0", [&](plistDict& n) { n.AddArray(K); },
         [&](plistDict& n) { return num(n.GetDouble(K, 7)); }, "0", "array", "-",
         "Illegal Type: K is a array"},
        {"GetBoolean of the text true is false", [&](plistDict& n) { n.SetString(K, "true"); },
         [&](plistDict& n) { return flag(n.GetBoolean(K, true)); }, "false", "string", "true",
         "Type Mismatch: K is a string"},
        {"GetBoolean of a dict is false", [&](plistDict& n) { n.AddChild(K); },
         [&](plistDict& n) { return flag(n.GetBoolean(K)); }, "false", "dict", "-",
         "Type Mismatch: K is a dict"},
        {"GetInteger of text that is no number is 0", [&](plistDict& n) { n.SetString(K, "abc"); },
         [&](plistDict& n) { return num(n.GetInteger(K)); }, "0", "string", "abc", ""},
        {"GetInteger reads the leading number", [&](plistDict& n) { n.SetString(K, " 12abc"); },
         [&](plistDict& n) { return num(n.GetInteger(K)); }, "12", "string", " 12abc", ""},
        {"GetInteger holds a huge number in range", [&](plistDict& n) { n.SetString(K, "9999999999"); },
         [&](plistDict& n) { return num(n.GetInteger(K)); }, "2147483647", "string", "9999999999", ""},
        {"GetDouble reads any precision", [&](plistDict& n) { n.SetString(K, "0.10000000000000001"); },
         [&](plistDict& n) { return num(n.GetDouble(K)); }, "0.1", "string", "0.10000000000000001", ""},
        {"GetDouble reads an exponent", [&](plistDict& n) { n.SetString(K, "-1.5e3"); },
         [&](plistDict& n) { return num(n.GetDouble(K)); }, "-1500", "string", "-1.5e3", ""},
        {"GetDate of text that is no date", [&](plistDict& n) { n.SetString(K, "hello"); },
         [&](plistDict& n) {
             // An invalid QDateTime is how GetDate signals that no date could be read, so only
             // validity is compared here.
             return n.GetDate(K).isValid() ? QStringLiteral("date") : QStringLiteral("none");
         },
         "none", "string", "hello", "Could not create date object from K(hello)"},
        {"GetDate of a dict is no date", [&](plistDict& n) { n.AddChild(K); },
         [&](plistDict& n) {
             // A dict key yields an invalid date together with an "Illegal Type" report.
             return n.GetDate(K).isValid() ? QStringLiteral("date") : QStringLiteral("none");
         },
         "none", "dict", "-", "Illegal Type: K is a dict"},
        {"GetDate creates the default in UTC",
         {},
         [&](plistDict& n) { return n.GetDate(K, utc(2007, 3, 5, 9, 4, 3)).toString(Qt::ISODate); },
         "2007-03-05T09:04:03Z",
         "date",
         "2007-03-05T09:04:03Z",
         ""},
    };
    // Every case runs in its own child of the root, so the same key K never carries state from one
    // case to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // child creates the dict on first use, so dereferencing is safe while the description is
        // not an existing leaf key.
        plistDict& node = *root->child(QString::fromLatin1(c.fault));
        // Errors are cleared before setup, so the expected message is whatever the setup and the
        // call leave behind together.
        file->error = false;
        file->errorMessage.clear();
        if (c.setup)
            c.setup(node);
        EXPECT_EQ(c.call(node), c.result);
        EXPECT_EQ(node.GetType(K), c.typeAfter);
        // Container keys have a type but no entry in values, shown here as "-"; for example, the
        // dict rows expect "-".
        EXPECT_EQ(node.values.contains(K) ? node.values.value(K) : QStringLiteral("-"), c.valueAfter);
        // The flag must be set exactly when a message is expected, so a case that succeeds must
        // also leave the flag clear.
        EXPECT_EQ(file->error, !c.message.isEmpty());
        EXPECT_EQ(file->errorMessage, c.message);
    }
}

// Same layout as GetterCase without a result, since setters return nothing; the expected state is
// read from the node afterwards.
struct SetterCase {
    const char* fault;
    std::function<void(plistDict&)> setup;
    std::function<void(plistDict&)> set;
    QString typeAfter;
    QString valueAfter;
    QString message;
};

// Setters write values in their text forms, refuse a type change with "Type Mismatch" except where
// SetData replaces a leaf, and round whole numbers.
TEST_F(OwnedTree, SettersStoreTextFormsAndRefuseTypeChanges) {
    const QString K = QStringLiteral("K");
    const std::vector<SetterCase> cases = {
        {"SetString creates a missing key",
         {},
         [&](plistDict& n) { n.SetString(K, "a b"); },
         "string",
         "a b",
         ""},
        {"SetInteger on a string is refused", [&](plistDict& n) { n.SetString(K, "993"); },
         [&](plistDict& n) { n.SetInteger(K, 993); }, "string", "993", "Type Mismatch: K is a string"},
        {"SetInteger writes a negative number",
         {},
         [&](plistDict& n) { n.SetInteger(K, -1); },
         "integer",
         "-1",
         ""},
        {"SetInteger writes zero as 0", {}, [&](plistDict& n) { n.SetInteger(K, -0.2); }, "integer", "0", ""},
        {"SetInteger rounds a fraction", {}, [&](plistDict& n) { n.SetInteger(K, 2.5); }, "integer", "3", ""},
        {"SetInteger writes a large whole number",
         {},
         [&](plistDict& n) { n.SetInteger(K, 1e12); },
         "integer",
         "1000000000000",
         ""},
        {"SetReal updates a real", [&](plistDict& n) { n.SetDouble(K, 1.25); },
         [&](plistDict& n) { n.SetReal(K, 0.1); }, "real", "0.1", ""},
        {"SetDouble on an integer is refused", [&](plistDict& n) { n.SetInteger(K, 4); },
         [&](plistDict& n) { n.SetDouble(K, 2.5); }, "integer", "4", "Type Mismatch: K is a integer"},
        {"SetReal on an integer is refused", [&](plistDict& n) { n.SetInteger(K, 4); },
         [&](plistDict& n) { n.SetReal(K, 2.5); }, "integer", "4", "Type Mismatch: K is a integer"},
        {"SetBoolean writes false",
         {},
         [&](plistDict& n) { n.SetBoolean(K, false); },
         "boolean",
         "false",
         ""},
        {"SetBoolean on a dict is refused", [&](plistDict& n) { n.AddChild(K); },
         [&](plistDict& n) { n.SetBoolean(K, true); }, "dict", "-", "Type Mismatch: K is a dict"},
        {"SetDate writes UTC with Z",
         {},
         [&](plistDict& n) { n.SetDate(K, utc(2007, 3, 5, 9, 4, 3)); },
         "date",
         "2007-03-05T09:04:03Z",
         ""},
        {"SetDate converts another zone to UTC",
         {},
         [&](plistDict& n) {
             // 01:04:03 at UTC-8 is 01:04:03 + 8 h = 09:04:03 UTC, so the stored text is
             // 2007-03-05T09:04:03Z.
             n.SetDate(K, QDateTime(QDate(2007, 3, 5), QTime(1, 4, 3), Qt::OffsetFromUTC, -8 * 3600));
         },
         "date",
         "2007-03-05T09:04:03Z",
         ""},
        {"SetDate of no date is refused",
         {},
         [&](plistDict& n) { n.SetDate(K, QDateTime()); },
         "",
         "-",
         "Invalid date for K"},
        {"SetData turns an integer into data", [&](plistDict& n) { n.SetInteger(K, 4); },
         [&](plistDict& n) { n.SetData(K, "AAEC"); }, "data", "AAEC", ""},
        {"SetData on a dict is refused", [&](plistDict& n) { n.AddChild(K); },
         [&](plistDict& n) { n.SetData(K, "AAEC"); }, "dict", "-", "Type Mismatch: K is a dict"},
        {"SetData on an array is refused", [&](plistDict& n) { n.AddArray(K); },
         [&](plistDict& n) { n.SetData(K, "AAEC"); }, "array", "-", "Type Mismatch: K is a array"},
        {"a successful setter clears the last error", [&](plistDict& n) { n.SetString(K, "x"); },
         [&](plistDict& n) {
             // The string key makes SetInteger fail and set the error; the SetString that follows
             // succeeds and must clear it.
             n.SetInteger(K, 1);
             n.SetString(K, "y");
         },
         "string", "y", ""},
    };
    // Unlike the getter loop, errors are cleared after setup here, so only the setter's own report
    // is compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        plistDict& node = *root->child(QString::fromLatin1(c.fault));
        if (c.setup)
            c.setup(node);
        file->error = false;
        file->errorMessage.clear();
        c.set(node);
        EXPECT_EQ(node.GetType(K), c.typeAfter);
        EXPECT_EQ(node.values.contains(K) ? node.values.value(K) : QStringLiteral("-"), c.valueAfter);
        EXPECT_EQ(file->error, !c.message.isEmpty());
        EXPECT_EQ(file->errorMessage, c.message);
    }
}

// Values that no XML reader could read back, or that other readers would read as something
// else, are refused by the setter with a report; what the key held stays.
TEST_F(OwnedTree, SettersRefuseValuesOtherReadersCannotReadBack) {
    const QString K = QStringLiteral("K");
    // Every refused control character gives this one message, which names the key but not the
    // character.
    const QString ctl = QStringLiteral("Control character in the value of K");
    const std::vector<SetterCase> cases = {
        {"SetString refuses U+0001",
         {},
         [&](plistDict& n) { n.SetString(K, QStringLiteral("a\u0001b")); },
         "",
         "-",
         ctl},
        {"SetString refuses U+0000",
         {},
         [&](plistDict& n) { n.SetString(K, QString(QChar(0))); },
         "",
         "-",
         ctl},
        {"SetString refuses U+0008",
         {},
         [&](plistDict& n) { n.SetString(K, QStringLiteral("\u0008")); },
         "",
         "-",
         ctl},
        {"SetString refuses U+000B",
         {},
         [&](plistDict& n) { n.SetString(K, QStringLiteral("\u000B")); },
         "",
         "-",
         ctl},
        {"SetString refuses U+000C",
         {},
         [&](plistDict& n) { n.SetString(K, QStringLiteral("\u000C")); },
         "",
         "-",
         ctl},
        {"SetString refuses U+000E",
         {},
         [&](plistDict& n) { n.SetString(K, QStringLiteral("\u000E")); },
         "",
         "-",
         ctl},
        {"SetString refuses U+001F",
         {},
         [&](plistDict& n) { n.SetString(K, QStringLiteral("x\u001F")); },
         "",
         "-",
         ctl},
        {"SetString keeps tab, LF and CR",
         {},
         [&](plistDict& n) { n.SetString(K, QStringLiteral("\t\n\r ")); },
         "string",
         "\t\n\r ",
         ""},
        {"a refused string leaves the old one", [&](plistDict& n) { n.SetString(K, QStringLiteral("old")); },
         [&](plistDict& n) { n.SetString(K, QStringLiteral("new\u0007")); }, "string", "old", ctl},
        {"GetString with such a default returns it but stores nothing",
         {},
         [&](plistDict& n) { n.GetString(K, QStringLiteral("\u0001")); },
         "",
         "-",
         ctl},
        {"SetInteger refuses 2^63",
         {},
         [&](plistDict& n) { n.SetInteger(K, 9223372036854775808.0); },
         "",
         "-",
         "Integer out of range for K"},
        {"SetInteger refuses 1e20", [&](plistDict& n) { n.SetInteger(K, 5); },
         [&](plistDict& n) { n.SetInteger(K, 1e20); }, "integer", "5", "Integer out of range for K"},
        {"SetInteger refuses below -2^63",
         {},
         [&](plistDict& n) { n.SetInteger(K, -1e19); },
         "",
         "-",
         "Integer out of range for K"},
        {"SetInteger refuses infinity",
         {},
         [&](plistDict& n) { n.SetInteger(K, std::numeric_limits<double>::infinity()); },
         "",
         "-",
         "Integer out of range for K"},
        {"SetInteger refuses not-a-number",
         {},
         [&](plistDict& n) { n.SetInteger(K, std::numeric_limits<double>::quiet_NaN()); },
         "",
         "-",
         "Integer out of range for K"},
        {"SetInteger takes -2^63",
         {},
         [&](plistDict& n) { n.SetInteger(K, -9223372036854775808.0); },
         "integer",
         "-9223372036854775808",
         ""},
        {"SetInteger takes the largest double below 2^63",
         {},
         [&](plistDict& n) { n.SetInteger(K, 9223372036854774784.0); },
         "integer",
         "9223372036854774784",
         ""},
        {"SetData refuses text that is not Base64",
         {},
         [&](plistDict& n) { n.SetData(K, "not base64!"); },
         "",
         "-",
         "Invalid data for K"},
        {"SetData refuses a length that is no multiple of four",
         {},
         [&](plistDict& n) { n.SetData(K, "AAE"); },
         "",
         "-",
         "Invalid data for K"},
        {"SetData refuses text after the padding",
         {},
         [&](plistDict& n) { n.SetData(K, "AA==AA=="); },
         "",
         "-",
         "Invalid data for K"},
        {"SetData refuses three padding characters",
         {},
         [&](plistDict& n) { n.SetData(K, "A==="); },
         "",
         "-",
         "Invalid data for K"},
        {"a refused data value leaves the old one", [&](plistDict& n) { n.SetData(K, "AAEC"); },
         [&](plistDict& n) { n.SetData(K, "%%%%"); }, "data", "AAEC", "Invalid data for K"},
        {"SetData keeps wrapped Base64 without its line breaks",
         {},
         [&](plistDict& n) { n.SetData(K, "AAEC\n\tAwQ=\r\n"); },
         "data",
         "AAECAwQ=",
         ""},
    };
    // Each refused row expects the previous text to remain, or no key at all ("" type, "-" value)
    // when the key was new.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        plistDict& node = *root->child(QString::fromLatin1(c.fault));
        if (c.setup)
            c.setup(node);
        file->error = false;
        file->errorMessage.clear();
        c.set(node);
        EXPECT_EQ(node.GetType(K), c.typeAfter);
        EXPECT_EQ(node.values.contains(K) ? node.values.value(K) : QStringLiteral("-"), c.valueAfter);
        EXPECT_EQ(file->error, !c.message.isEmpty());
        EXPECT_EQ(file->errorMessage, c.message);
    }
}

// Every operation that adds a key or a text refuses a control character in it, and changes
// nothing.
TEST_F(OwnedTree, KeysAndListTextsWithControlCharactersAreRefusedEverywhere) {
    // Holds U+0001 between two letters, so every operation that takes it as a key or a text must
    // refuse.
    const QString bad = QStringLiteral("K\u0001y");
    // The expected message shows the key with its control character replaced by a question mark.
    const QString keyMessage = QStringLiteral("Control character in key: K?y");
    // Each row gets both the root and its list L, so list-only operations can be tried on an array
    // node.
    struct Row {
        const char* operation;
        std::function<void(plistDict& root, plistDict& list)> call;
        QString message;
    };
    const std::vector<Row> rows = {
        {"SetString", [&](plistDict& r, plistDict&) { r.SetString(bad, QStringLiteral("v")); }, keyMessage},
        {"SetInteger", [&](plistDict& r, plistDict&) { r.SetInteger(bad, 1); }, keyMessage},
        {"SetDouble", [&](plistDict& r, plistDict&) { r.SetDouble(bad, 1.5); }, keyMessage},
        {"SetBoolean", [&](plistDict& r, plistDict&) { r.SetBoolean(bad, true); }, keyMessage},
        {"SetDate", [&](plistDict& r, plistDict&) { r.SetDate(bad, utc(2007, 3, 5, 9, 4, 3)); }, keyMessage},
        {"SetData", [&](plistDict& r, plistDict&) { r.SetData(bad, QStringLiteral("AAEC")); }, keyMessage},
        {"GetInteger", [&](plistDict& r, plistDict&) { EXPECT_EQ(r.GetInteger(bad, 143), 143); }, keyMessage},
        {"GetBoolean", [&](plistDict& r, plistDict&) { EXPECT_FALSE(r.GetBoolean(bad, false)); }, keyMessage},
        {"AddChild", [&](plistDict& r, plistDict&) { r.AddChild(bad); }, keyMessage},
        {"AddArray", [&](plistDict& r, plistDict&) { EXPECT_FALSE(r.AddArray(bad)); }, keyMessage},
        {"child", [&](plistDict& r, plistDict&) { EXPECT_EQ(r.child(bad), nullptr); }, keyMessage},
        {"Rename", [&](plistDict& r, plistDict&) { r.Rename(QStringLiteral("S"), bad); }, keyMessage},
        {"Copy under a new name",
         [&](plistDict& r, plistDict&) { r.Move(QStringLiteral("S"), &r, false, bad); }, keyMessage},
        {"SetList key", [&](plistDict& r, plistDict&) { r.SetList(bad, {QStringLiteral("a")}, 0, 0); },
         keyMessage},
        {"SetList text",
         [&](plistDict& r, plistDict&) {
             // The key is fine; the second text holds the control character, so the message names
             // the list key L instead.
             r.SetList(QStringLiteral("L"), {QStringLiteral("a"), bad}, 0, 1);
         },
         QStringLiteral("Control character in the value of L")},
        {"AppendString", [&](plistDict&, plistDict& l) { l.AppendString(bad); },
         QStringLiteral("Control character in the value of L")},
        {"AppendData", [&](plistDict&, plistDict& l) { l.AppendData(QStringLiteral("AA=A")); },
         QStringLiteral("Invalid data for L")},
        {"AppendList", [&](plistDict&, plistDict& l) { l.AppendList({bad}, 0, 0); },
         QStringLiteral("Control character in the value of L")},
    };
    // S gives Rename and Move an existing source key, and L gives the list rows an array to work
    // on.
    root->SetString(QStringLiteral("S"), QStringLiteral("s"));
    root->SetList(QStringLiteral("L"), {QStringLiteral("x")}, 0, 0);
    // Taken once; every row must leave the tree exactly as this snapshot.
    const QString before = TreeText(*root);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.operation);
        file->error = false;
        file->errorMessage.clear();
        r.call(*root, *root->child(QStringLiteral("L")));
        EXPECT_TRUE(file->error);
        EXPECT_EQ(file->errorMessage, r.message);
        // A refused operation must not even half-apply, such as creating the key before checking
        // its text.
        EXPECT_EQ(TreeText(*root), before);
        // S is a leaf, so L stays the only child node after every row.
        EXPECT_EQ(root->Children().size(), 1);
    }
}

// The setter table shows SetData on a dict is refused; here the child node is also still the same
// object afterwards.
TEST_F(OwnedTree, SetDataOnAContainerKeepsItsChild) {
    auto d = root->child(QStringLiteral("D"));
    d->SetString(QStringLiteral("x"), QStringLiteral("1"));
    root->SetData(QStringLiteral("D"), QStringLiteral("AAEC"));
    EXPECT_EQ(root->child(QStringLiteral("D")), d);
    EXPECT_EQ(root->Children().size(), 1);
}

// Each text is stored as a plain string and read through GetDate, which reads it as UTC or gives
// an invalid date.
TEST(plistDictDates, DateTextsReadAsUTC) {
    struct Row {
        const char* fault;
        const char* text;
        const char* expected; // ISO text, or "" for no date
    } rows[] = {
        {"full form", "2007-03-05T09:04:03Z", "2007-03-05T09:04:03Z"},
        {"without the Z", "2007-03-05T09:04:03", "2007-03-05T09:04:03Z"},
        {"date only is midnight", "2007-03-05", "2007-03-05T00:00:00Z"},
        {"fraction of a second dropped", "2007-03-05T09:04:03.75Z", "2007-03-05T09:04:03Z"},
        {"hour past the day carries over", "2007-03-05T25:00:00Z", "2007-03-06T01:00:00Z"},
        {"month 13 is no date", "2007-13-05T09:04:03Z", ""},
        {"missing day is no date", "2007-03", ""},
        {"letters are no date", "yesterday", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fault);
        // A loose node is enough because only the returned date is checked, not any error report.
        plistDict n;
        n.SetString(QStringLiteral("d"), QString::fromLatin1(r.text));
        const QDateTime d = n.GetDate(QStringLiteral("d"));
        EXPECT_EQ(d.isValid() ? d.toString(Qt::ISODate) : QString(), QString::fromLatin1(r.expected));
    }
    // MakeTwo pads to two digits: 7 becomes "07", while 10 stays "10".
    EXPECT_EQ(Exposed::MakeTwo(7), QStringLiteral("07"));
    EXPECT_EQ(Exposed::MakeTwo(10), QStringLiteral("10"));
    EXPECT_EQ(Exposed::MakeTwo(0), QStringLiteral("00"));
}

// The date is stored in UTC with a trailing Z, and reading it back gives the same instant, since
// QDateTime equality compares moments, not zones.
TEST(plistDictDates, ADateWrittenAndReadComesBackToTheSecond) {
    plistDict n;
    const QDateTime local = QDateTime(QDate(2024, 6, 15), QTime(14, 30, 59), Qt::LocalTime);
    n.SetDate(QStringLiteral("d"), local);
    EXPECT_TRUE(n.values.value(QStringLiteral("d")).endsWith(QLatin1Char('Z')));
    EXPECT_EQ(n.GetDate(QStringLiteral("d")), local);
}

// --- Array and dictionary editing ---

TEST_F(OwnedTree, AddArrayOnceThenRefuses) {
    // The first AddArray returns true and creates an empty array node; a second call with the same
    // key returns false and reports.
    EXPECT_TRUE(root->AddArray(QStringLiteral("Accounts")));
    EXPECT_EQ(root->GetType(QStringLiteral("Accounts")), QStringLiteral("array"));
    auto a = root->child(QStringLiteral("Accounts"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isArray);
    EXPECT_EQ(a->count(), 0);
    EXPECT_FALSE(root->AddArray(QStringLiteral("Accounts")));
    EXPECT_EQ(file->errorMessage, QStringLiteral("Array exists: Accounts already exists"));
}

// Each append takes the next number as its key and its own type; dict and array elements become
// nodes while the rest are leaves.
TEST_F(OwnedTree, AppendsNumberElementsInOrderWithTheirTypes) {
    root->AddArray(QStringLiteral("L"));
    auto l = root->child(QStringLiteral("L"));
    l->AppendDict();
    l->AppendArray();
    l->AppendString(QStringLiteral("s"));
    l->AppendData(QStringLiteral("AAEC"));
    l->AppendInteger(-4);
    l->AppendDouble(2.5);
    l->AppendBoolean(false);
    l->AppendDate(utc(2007, 3, 5, 9, 4, 3));
    // indexOf holds the number of the last element appended: eight appends numbered 0 to 7 leave
    // it at 7.
    EXPECT_EQ(l->indexOf, 7);
    EXPECT_EQ(TreeText(*l), QStringLiteral("0 (dict)\n1 (array)\n2 (string) = s\n3 (data) = AAEC\n"
                                           "4 (integer) = -4\n5 (real) = 2.5\n6 (boolean) = false\n"
                                           "7 (date) = 2007-03-05T09:04:03Z\n"));
    EXPECT_EQ(l->index(0)->parent, l.get());
    EXPECT_EQ(l->index(1)->RootClass(), file.get());
    EXPECT_FALSE(file->error);

    // The root is a dict, so appends are refused with a message naming the node, here "root".
    root->AppendString(QStringLiteral("x"));
    EXPECT_EQ(file->errorMessage, QStringLiteral("root is not an array"));
    root->AppendDict();
    // The refused AppendDict adds nothing, so only L remains.
    EXPECT_EQ(root->count(), 1);
}

// Removing a dict key drops its whole subtree and detaches it, so nodes still held elsewhere lose
// their path to the file.
TEST_F(OwnedTree, RemoveOfADictKeyTakesItsWholeSubtree) {
    root->AddArray(QStringLiteral("Accounts"));
    auto a = root->child(QStringLiteral("Accounts"));
    a->AppendDict();
    auto held = a->index(0);
    // A key that looks like a number is still removed by name on a dict, not read as a position.
    root->SetString(QStringLiteral("2"), QStringLiteral("numeric-looking key"));
    root->Remove(QStringLiteral("Accounts"));
    root->Remove(QStringLiteral("2"));
    EXPECT_EQ(root->count(), 0);
    EXPECT_TRUE(root->Children().isEmpty());
    // Only the removed node's parent link is cleared, but RootClass then fails for every node
    // below it too, as held shows.
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->RootClass(), nullptr) << "a removed node no longer reports into the file";
    EXPECT_EQ(held->RootClass(), nullptr);
    // Removing a key that does not exist leaves the dict as it was.
    root->Remove(QStringLiteral("missing"));
    EXPECT_EQ(root->count(), 0);
}

// Removing element 1 of three shifts element 2 down to number 1 and renames the node itself.
TEST_F(OwnedTree, RemoveOfAnElementRenumbersTheRest) {
    root->AddArray(QStringLiteral("L"));
    auto l = root->child(QStringLiteral("L"));
    for (int i = 0; i < 3; ++i) {
        l->AppendDict();
        l->index(i)->SetString(QStringLiteral("id"), QStringLiteral("D%1").arg(i));
    }
    // Holding the node shows that renumbering renames the same object rather than making a new
    // one.
    auto d2 = l->index(2);
    l->Remove(1);
    EXPECT_FALSE(file->error);
    EXPECT_EQ(l->count(), 2);
    EXPECT_EQ(l->index(1), d2);
    EXPECT_EQ(d2->name, QStringLiteral("1"));
    EXPECT_EQ(TreeText(*l), QStringLiteral("0 (dict)\n  id (string) = D0\n1 (dict)\n  id (string) = D2\n"));

    // An append after a removal takes the next free number.
    l->AppendDict();
    // After the removal two elements remain, so the next append takes number 2, not 3.
    EXPECT_EQ(l->index(2)->name, QStringLiteral("2"));
    EXPECT_EQ(l->count(), 3);
}

// Removing "0" by its text moves both kinds of element down: the dict from 1 to 0 and the string
// leaf from 2 to 1.
TEST_F(OwnedTree, RemoveOfTheFirstElementMovesLeavesAndChildren) {
    root->AddArray(QStringLiteral("L"));
    auto l = root->child(QStringLiteral("L"));
    l->AppendString(QStringLiteral("a"));
    l->AppendDict();
    l->AppendString(QStringLiteral("b"));
    auto d = l->index(1);
    l->Remove(QStringLiteral("0"));
    EXPECT_EQ(TreeText(*l), QStringLiteral("0 (dict)\n1 (string) = b\n"));
    EXPECT_EQ(l->index(0), d);
    EXPECT_EQ(d->name, QStringLiteral("0"));
    l->Remove(1);
    l->Remove(0);
    // Removing the remaining two elements, the higher first, leaves the array empty of keys and of
    // child nodes.
    EXPECT_EQ(l->count(), 0);
    EXPECT_TRUE(l->Children().isEmpty());
}

// Each text key here is no valid position: 5 and 3 are past the last index 2, -1 is negative, and
// the last is beyond any 64-bit integer.
TEST_F(OwnedTree, RemoveRefusesNumbersOutsideTheArrayAndNumbersOnADict) {
    root->AddArray(QStringLiteral("L"));
    auto l = root->child(QStringLiteral("L"));
    for (const char* s : {"a", "b", "c"})
        l->AppendString(QString::fromLatin1(s));
    const QString before = TreeText(*l);
    for (const QString& key : {QStringLiteral("5"), QStringLiteral("-1"), QStringLiteral("3"),
                               QStringLiteral("99999999999999999999")}) {
        // Only the flag is reset; each Remove must set the message again for the check after it to
        // pass.
        file->error = false;
        l->Remove(key);
        EXPECT_EQ(file->errorMessage, QStringLiteral("Subscript out of range")) << key.toStdString();
    }
    // The numeric overload refuses a negative position with the same message.
    l->Remove(-1);
    EXPECT_EQ(file->errorMessage, QStringLiteral("Subscript out of range"));
    EXPECT_EQ(TreeText(*l), before);

    // A position is refused on a dict, which has no numbered elements.
    root->Remove(2);
    EXPECT_EQ(file->errorMessage, QStringLiteral("root is not an array"));
}

// The array also holds a stray key odd. The expected text shows that after removing element 0, the
// remaining keys, the stray one included, are renumbered from 0 in insertion order.
TEST_F(OwnedTree, RemoveOfAnElementWorksWhateverOtherKeysTheArrayHolds) {
    root->AddArray(QStringLiteral("L"));
    auto l = root->child(QStringLiteral("L"));
    l->AppendString(QStringLiteral("a"));
    l->SetString(QStringLiteral("odd"), QStringLiteral("x")); // a caller broke the numbering
    l->AppendString(QStringLiteral("c"));
    l->Remove(0);
    EXPECT_FALSE(file->error);
    EXPECT_EQ(TreeText(*l), QStringLiteral("0 (string) = x\n1 (string) = c\n"));
}

// The cursor follows insertion order, not key order, and overwriting a key keeps its first place.
TEST_F(OwnedTree, TheCursorWalksKeysInInsertionOrder) {
    root->SetString(QStringLiteral("b"), QStringLiteral("1"));
    root->SetString(QStringLiteral("a"), QStringLiteral("2"));
    root->SetString(QStringLiteral("b"), QStringLiteral("3")); // overwriting keeps the place
    QStringList walked;
    // CurrentKey may itself set eof, so the key is added only while eof is still false.
    for (root->MoveFirst(); !root->eof; root->MoveNext()) {
        const QString k = root->CurrentKey();
        if (!root->eof)
            walked << k;
    }
    EXPECT_EQ(walked, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // After the walk runs past the end, the test expects currentIndex to be 0 again.
    EXPECT_EQ(root->currentIndex, 0);
    root->MoveLast();
    EXPECT_EQ(root->CurrentKey(), QStringLiteral("a"));

    // On an empty node, MoveFirst and MoveLast give an empty key, set eof and leave currentIndex
    // at 0.
    plistDict empty;
    empty.MoveFirst();
    EXPECT_EQ(empty.CurrentKey(), QString());
    EXPECT_TRUE(empty.eof);
    empty.MoveFirst();
    empty.MoveLast();
    EXPECT_EQ(empty.CurrentKey(), QString());
    EXPECT_TRUE(empty.eof);
    EXPECT_EQ(empty.currentIndex, 0);
}

// The shared pointer keeps the node alive after the file object and its directory are destroyed.
TEST(plistDictOwnership, HeldNodesOutliveTheirFile) {
    std::shared_ptr<plistDict> kept;
    {
        QTemporaryDir dir;
        plist file(dir.filePath(QStringLiteral("t.plist")));
        kept = file.root->child(QStringLiteral("W"));
    }
    ASSERT_TRUE(kept);
    // With the file gone, RootClass gives null, yet setting and reading values still works on the
    // node by itself.
    EXPECT_EQ(kept->RootClass(), nullptr);
    kept->SetInteger(QStringLiteral("x"), 1);
    EXPECT_EQ(kept->GetInteger(QStringLiteral("x")), 1);
}

// Small dicts find keys by comparing them, larger ones through a table: keys, values, order and
// child nodes stay right while a dict and an array grow past that size and shrink below it.
TEST_F(OwnedTree, KeysStayRightWhileADictAndAnArrayGrowAndShrinkAcrossTheSmallSize) {
    // The dict mixes container keys (every third) and integer keys, so both child nodes and leaf
    // values are checked after resizing.
    const auto dict = root->child(QStringLiteral("Big"));
    ASSERT_TRUE(root->AddArray(QStringLiteral("List")));
    const auto list = root->child(QStringLiteral("List"));
    QStringList keys;
    for (int i = 0; i < 40; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        if (i % 3 == 0)
            dict->AddChild(key);
        else
            dict->SetInteger(key, i);
        keys << key;
        // The list grows in step with the dict, and each element records its first number in n so
        // order can be checked later.
        list->AppendDict();
        list->index(i)->SetInteger(QStringLiteral("n"), i);
    }
    // Take keys out from the front, the middle and the end until few are left, then add again.
    for (const int at : {0, 20, 37, 5, 5, 5, 10, 0, 0, 1, 2, 3, 20, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) {
        // Skips a position past the current end; with 40 keys and these 26 positions, the last
        // skip check passes for every entry.
        if (at >= keys.size())
            continue;
        // takeAt removes the key from the expected list and returns it, so the dict and the list
        // of expected keys shrink together.
        dict->Remove(keys.takeAt(at));
        // The qint32 cast selects removal by position, applied to the array at the same index.
        list->Remove(qint32(at));
    }
    // Checks that at most 16 keys remain before the dict grows again, here 40 − 26 = 14.
    ASSERT_LE(keys.size(), 16);
    // Twenty new integer keys k40 to k59 take the dict from 14 keys to 34.
    for (int i = 40; i < 60; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        dict->SetInteger(key, i);
        keys << key;
    }
    // The type map must list the surviving keys in their insertion order, with the new keys at the
    // end.
    EXPECT_EQ(dict->types.keys(), keys);
    for (const QString& key : keys) {
        // Reads the number after the leading k, for example 37 from "k37".
        const int n = key.mid(1).toInt();
        SCOPED_TRACE(key.toStdString());
        // Keys below 40 and divisible by 3 were made with AddChild, so they must still be dicts
        // whose node is named after the key.
        if (n < 40 && n % 3 == 0) {
            EXPECT_EQ(dict->GetType(key), QStringLiteral("dict"));
            EXPECT_TRUE(dict->child(key));
            EXPECT_EQ(dict->child(key)->name, key);
        } else {
            EXPECT_EQ(dict->GetInteger(key), n);
        }
    }
    // k0 and k20 were among the first removed, so neither may reappear after the dict grows again.
    EXPECT_FALSE(dict->Exists(QStringLiteral("k0")));
    EXPECT_FALSE(dict->Exists(QStringLiteral("k20")));
    // The array's elements are numbered from 0 again after each removal, in their order.
    const qint32 left = list->count();
    // 26 removals from 40 elements leave 14.
    EXPECT_EQ(left, 40 - 26);
    qint32 last = -1;
    // The n values must rise from element to element, which shows renumbering kept the elements in
    // their order.
    for (qint32 i = 0; i < left; ++i) {
        ASSERT_TRUE(list->index(i)) << i;
        const qint32 n = list->index(i)->GetInteger(QStringLiteral("n"));
        EXPECT_GT(n, last);
        last = n;
    }
    // Position left is one past the last element, so index gives null.
    EXPECT_FALSE(list->index(left));
}
