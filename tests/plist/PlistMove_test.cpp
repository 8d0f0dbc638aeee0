// Paths of nodes, and moves, copies and renames of entries between nodes.
#include "PlistTestTools.h"
#include "plist/plist.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace PlistTestTools;

namespace {

// In the fixture, src holds one entry of each kind the table moves, including an element named
// custom, a dict sub with its own inner dict, and an array arr whose second element is a dict. dst
// already has num and a sub holding only, so moves into it can collide or merge, and list is an
// array with one string.
const QByteArray kFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<plist version=\"1.0\">\n"
                         "<dict>\n"
                         "\t<key>src</key>\n\t<dict>\n"
                         "\t\t<key>n</key><integer>143</integer>\n"
                         "\t\t<key>r</key><real>2.50</real>\n"
                         "\t\t<key>d</key><date>2007-03-05T09:04:03Z</date>\n"
                         "\t\t<key>s</key><string>text</string>\n"
                         "\t\t<key>x</key><data>AAEC</data>\n"
                         "\t\t<key>odd</key><custom>keep</custom>\n"
                         "\t\t<key>sub</key>\n\t\t<dict>\n"
                         "\t\t\t<key>deep</key><string>v</string>\n"
                         "\t\t\t<key>inner</key><dict><key>w</key><true/></dict>\n"
                         "\t\t</dict>\n"
                         "\t\t<key>arr</key>\n\t\t<array>\n"
                         "\t\t\t<string>a</string>\n"
                         "\t\t\t<dict><key>q</key><integer>1</integer></dict>\n"
                         "\t\t</array>\n"
                         "\t</dict>\n"
                         "\t<key>dst</key>\n\t<dict>\n"
                         "\t\t<key>num</key><integer>5</integer>\n"
                         "\t\t<key>sub</key><dict><key>only</key><string>here</string></dict>\n"
                         "\t</dict>\n"
                         "\t<key>list</key>\n\t<array>\n\t\t<string>first</string>\n\t</array>\n"
                         "</dict>\n</plist>\n";

// Each test gets its own temporary folder with a fresh copy of kFile, so edits and saves made in
// one test never reach another.
class PlistMove : public ::testing::Test {
public:
    // An ASSERT failing in SetUp stops the test before its body runs, so a missing folder or file
    // never reaches the cases.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("m.plist"));
        ASSERT_TRUE(WriteFile(path, kFile));
        reopen();
    }
    // Rereads the file from disk and drops every in-memory edit; replacing the unique_ptr destroys
    // the previous plist. An ASSERT failure here returns only from reopen, so the caller goes on
    // with the failure recorded.
    void reopen() {
        file = std::make_unique<plist>(path);
        ASSERT_FALSE(file->error) << file->errorMessage.toStdString();
    }
    // The node at a path of keys below the top, "" for the top itself.
    plistDict* at(const QString& keys) const {
        // Walks down one key at a time: "src/sub" goes from the root to src and then to sub, and
        // empty segments are skipped, so "" gives the root itself.
        plistDict* n = file->root.get();
        for (const QString& k : keys.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            // indexOf gives -1 for an unknown key, and QList::value turns that into a default,
            // null shared_ptr, so a missing key ends the walk with nullptr instead of an
            // out-of-range read.
            n = n->Children().value(n->ChildrenNames().indexOf(k)).get();
            if (!n)
                return nullptr;
        }
        return n;
    }
    // Renders the subtree through TreeText, or "(none)" when the path does not resolve, so even a
    // vanished node can be compared as text.
    QString tree(const QString& keys) const {
        const plistDict* n = at(keys);
        return n ? TreeText(*n) : QStringLiteral("(none)");
    }

    // Members are destroyed in reverse order, so the plist in file goes first, then the temporary
    // folder is removed, then log is released.
    LogCapture log;
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<plist> file;
};

// One row of the table: Move is called on the node at from with key, to, move and newName, and
// then the error state, the watched subtree and the key's presence in the source are checked.
struct MoveCase {
    const char* fault;
    // Optional change made to the freshly reopened tree before the call, used to set up collisions
    // such as an array or an integer already sitting where the entry would land.
    std::function<void(PlistMove&)> setup;
    const char* from; // keys of the source node
    const char* key;
    const char* to; // keys of the target node; nullptr for no target
    // true takes the entry out of the source and false copies it; a refusal keeps the source
    // either way.
    bool move;
    // An empty name keeps the entry's own key; into an array the name is ignored and the value is
    // appended under the next index.
    const char* newName;
    const char* error; // "" when the move succeeds
    // Expected to be true for copies and for every refused call, and false only for moves that
    // succeed.
    bool sourceKept;
    // The node rendered after the call, chosen to show what the call did or did not change there.
    const char* watch; // keys of the node whose tree is compared
    const char* watched;
};

} // namespace

// src is recorded before any case; after the loop it must read the same, which shows that the last
// reopen gave a fresh tree.
TEST_F(PlistMove, MovesAndCopiesTable) {
    const QString srcUntouched = tree("src");
    // Example: moving s, a string, into dst under the name num meets the integer num, so the call
    // fails with "Type Mismatch: num is a integer" and dst stays as it was. In the deep-refusal
    // row, dst/sub is expected to end with inner merged in beside the conflicting deep while src
    // keeps sub whole.
    const std::vector<MoveCase> cases = {
        {"integer moved under a new name",
         {},
         "src",
         "n",
         "dst",
         true,
         "port",
         "",
         false,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\nport (integer) = 143\n"},
        {"copy keeps the source",
         {},
         "src",
         "s",
         "dst",
         false,
         "",
         "",
         true,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\ns (string) = text\n"},
        {"a real keeps its text",
         {},
         "src",
         "r",
         "dst",
         false,
         "",
         "",
         true,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\nr (real) = 2.50\n"},
        {"a date keeps its text in an array",
         {},
         "src",
         "d",
         "list",
         true,
         "",
         "",
         false,
         "list",
         "0 (string) = first\n1 (date) = 2007-03-05T09:04:03Z\n"},
        {"data is carried unchanged",
         {},
         "src",
         "x",
         "dst",
         false,
         "",
         "",
         true,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\nx (data) = AAEC\n"},
        {"a type this store does not know is carried",
         {},
         "src",
         "odd",
         "dst",
         true,
         "",
         "",
         false,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\nodd (custom) = keep\n"},
        {"a value into an array is appended whatever the name",
         {},
         "src",
         "s",
         "list",
         true,
         "ignored",
         "",
         false,
         "list",
         "0 (string) = first\n1 (string) = text\n"},
        {"a dict into an array adds one dict element with every key",
         {},
         "src",
         "sub",
         "list",
         false,
         "",
         "",
         true,
         "list",
         "0 (string) = first\n1 (dict)\n  deep (string) = v\n  inner (dict)\n    w (boolean) = true\n"},
        {"a dict merges into the dict of that name",
         {},
         "src",
         "sub",
         "dst",
         true,
         "",
         "",
         false,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\n  deep (string) = v\n  inner (dict)\n"
         "    w (boolean) = true\n"},
        {"an array is copied whole, in order",
         {},
         "src",
         "arr",
         "dst",
         false,
         "",
         "",
         true,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\narr (array)\n  0 (string) = a\n  1 (dict)\n"
         "    q (integer) = 1\n"},
        {"an array into an array adds one array element",
         {},
         "src",
         "arr",
         "list",
         false,
         "",
         "",
         true,
         "list",
         "0 (string) = first\n1 (array)\n  0 (string) = a\n  1 (dict)\n    q (integer) = 1\n"},
        {"a type mismatch keeps the source of a move",
         {},
         "src",
         "s",
         "dst",
         true,
         "num",
         "Type Mismatch: num is a integer",
         true,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\n"},
        {"a plain value in the way of a dict keeps the source",
         {},
         "src",
         "sub",
         "dst",
         true,
         "num",
         "Child exists: num already exists",
         true,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\n"},
        {"a dict is not merged into an array of its name",
         [](PlistMove& t) { t.at("dst")->AddArray("sub2"); }, "src", "sub", "dst", true, "sub2",
         "Type Mismatch: sub2 is a array", true, "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\nsub2 (array)\n"},
        {"an array is not merged into an existing array", [](PlistMove& t) { t.at("dst")->AddArray("arr"); },
         "src", "arr", "dst", true, "", "Array exists: arr already exists", true, "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\narr (array)\n"},
        {"a refusal deep inside a dict keeps the whole source",
         [](PlistMove& t) { t.at("dst/sub")->SetInteger("deep", 1); }, "src", "sub", "dst", true, "",
         "Type Mismatch: deep is a integer", true, "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\n  deep (integer) = 1\n  inner (dict)\n"
         "    w (boolean) = true\n"},
        {"an entry moved onto itself stays",
         {},
         "src",
         "s",
         "src",
         true,
         "",
         "Source and destination are the same: s",
         true,
         "src/sub",
         "deep (string) = v\ninner (dict)\n  w (boolean) = true\n"},
        {"a dict moved onto itself stays",
         {},
         "src",
         "sub",
         "src",
         true,
         "sub",
         "Source and destination are the same: sub",
         true,
         "src/sub",
         "deep (string) = v\ninner (dict)\n  w (boolean) = true\n"},
        {"a dict copied into itself is refused",
         {},
         "src",
         "sub",
         "src/sub",
         false,
         "",
         "Destination is inside sub",
         true,
         "src/sub",
         "deep (string) = v\ninner (dict)\n  w (boolean) = true\n"},
        {"a dict copied below itself is refused",
         {},
         "",
         "src",
         "src/sub/inner",
         false,
         "",
         "Destination is inside src",
         true,
         "src/sub/inner",
         "w (boolean) = true\n"},
        {"a dict merged into the dict that holds it is refused",
         {},
         "src",
         "sub",
         "",
         true,
         "src",
         "Destination holds sub",
         true,
         "src/sub",
         "deep (string) = v\ninner (dict)\n  w (boolean) = true\n"},
        {"no target",
         {},
         "src",
         "s",
         nullptr,
         true,
         "",
         "Destination is nil",
         true,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\n"},
        {"a missing key",
         {},
         "src",
         "none",
         "dst",
         true,
         "",
         "Source does not exist.",
         true,
         "dst",
         "num (integer) = 5\nsub (dict)\n  only (string) = here\n"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each row starts from kFile as saved on disk, plus only its own setup.
        reopen();
        if (c.setup)
            c.setup(*this);
        // from "" is the root, used by the row that copies src below itself.
        plistDict* from = at(QString::fromLatin1(c.from));
        ASSERT_TRUE(from);
        // A null to is the no-target row; a c.to that fails to resolve fails the row instead of
        // quietly becoming that case.
        plistDict* to = c.to ? at(QString::fromLatin1(c.to)) : nullptr;
        ASSERT_TRUE(to || !c.to);
        const QString key = QString::fromLatin1(c.key);
        // The key none is not in src, so there is no source state to compare; the empty before
        // also skips the check at the end.
        const QString before = key == QLatin1String("none") ? QString() : TreeText(*from);

        from->Move(key, to, c.move, QString::fromLatin1(c.newName));

        // *c.error != 0 asks whether a message is expected, so error must be set exactly for
        // refusals, and on success the message must also be empty.
        EXPECT_EQ(file->error, *c.error != 0);
        EXPECT_EQ(file->errorMessage, QString::fromLatin1(c.error));
        EXPECT_EQ(tree(QString::fromLatin1(c.watch)), QString::fromLatin1(c.watched));
        if (key != QLatin1String("none")) {
            // Presence only: a successful move removes the key, while a copy or a refusal leaves
            // it.
            EXPECT_EQ(from->Exists(key), c.sourceKept);
        }
        // Compares the whole source subtree, so a copy or refusal that took away or changed
        // anything below the key fails here.
        if (c.sourceKept && !before.isEmpty()) {
            EXPECT_EQ(TreeText(*from), before) << "a refused or copied entry leaves the source as it was";
        }
    }
    EXPECT_EQ(srcUntouched, tree("src")) << "the last reopen gave a fresh tree";
}

// Moves the dict sub and the real r into list, where they become elements 1 and 2, copies d into
// dst, and then checks that a save and a reload give the same tree text, with the real still
// written as 2.50.
TEST_F(PlistMove, AMovedTreeSavesAndReadsBackWithItsTexts) {
    at("src")->Move(QStringLiteral("sub"), at("list"));
    at("src")->Move(QStringLiteral("r"), at("list"));
    at("src")->Copy(QStringLiteral("d"), at("dst"));
    ASSERT_FALSE(file->error) << file->errorMessage.toStdString();
    // Taken before the save, so anything the write and the read lose shows up in the comparison.
    const QString expected = TreeText(*file->root);
    ASSERT_TRUE(file->Save());
    // Reopening discards the in-memory tree, so only what reached the disk is compared.
    reopen();
    EXPECT_EQ(TreeText(*file->root), expected);
    EXPECT_EQ(tree("list"),
              QStringLiteral("0 (string) = first\n1 (dict)\n  deep (string) = v\n  inner (dict)\n"
                             "    w (boolean) = true\n2 (real) = 2.50\n"));
}

// Renaming to the same key, or to a key already taken, is refused with the same message and leaves
// both entries in place. A renamed dict keeps its children and its parent, and a missing key gives
// the same text as Move.
TEST_F(PlistMove, RenameGivesANewKeyOrRefuses) {
    plistDict* src = at("src");
    src->Rename(QStringLiteral("s"), QStringLiteral("s"));
    EXPECT_EQ(file->errorMessage, QStringLiteral("Key s already exists."));
    EXPECT_EQ(src->GetValue(QStringLiteral("s")), QStringLiteral("text"));

    src->Rename(QStringLiteral("s"), QStringLiteral("n"));
    EXPECT_EQ(file->errorMessage, QStringLiteral("Key n already exists."));
    // s keeps its value and n stays an integer, so the refused rename overwrote neither entry.
    EXPECT_EQ(src->GetType(QStringLiteral("n")), QStringLiteral("integer"));

    src->Rename(QStringLiteral("sub"), QStringLiteral("moved"));
    EXPECT_FALSE(file->error);
    EXPECT_FALSE(src->Exists(QStringLiteral("sub")));
    EXPECT_EQ(tree("src/moved"), QStringLiteral("deep (string) = v\ninner (dict)\n  w (boolean) = true\n"));
    // The renamed node must still point to src as its parent.
    EXPECT_EQ(at("src/moved")->parent, src);

    src->Rename(QStringLiteral("gone"), QStringLiteral("other"));
    EXPECT_EQ(file->errorMessage, QStringLiteral("Source does not exist."));
}

// list becomes first, a dict at 1 holding k, and last at 2. Renaming element 1 to 9 does not
// create index 9: the dict moves to the end as element 2, and last shifts down to 1.
TEST_F(PlistMove, RenameInAnArrayMovesTheElementToTheEnd) {
    plistDict* list = at("list");
    list->AppendDict();
    // index(1) is the dict just appended after first.
    list->index(1)->SetString(QStringLiteral("k"), QStringLiteral("v"));
    list->AppendString(QStringLiteral("last"));
    list->Rename(QStringLiteral("1"), QStringLiteral("9"));
    EXPECT_FALSE(file->error) << file->errorMessage.toStdString();
    EXPECT_EQ(TreeText(*list),
              QStringLiteral("0 (string) = first\n1 (string) = last\n2 (dict)\n  k (string) = v\n"));
    // The element's own name follows its new position, not the requested 9.
    EXPECT_EQ(list->index(2)->name, QStringLiteral("2"));
}

// node builds or finds a node starting from the fixture's root, and path is the text AbsolutePath
// must give for it.
struct PathCase {
    const char* fault;
    std::function<std::shared_ptr<plistDict>(const std::shared_ptr<plistDict>& root)> node;
    const char* path;
};

// Paths put a colon before each name from the top down, with the top written as root, so a/b gives
// ":root:a:b". A dict keyed root inside x is expected to restart the path, so x/root/y gives
// ":root:y".
TEST_F(PlistMove, PathsTable) {
    const std::vector<PathCase> cases = {
        {"the top node", [](const auto& r) { return r; }, ":root"},
        {"two levels below the top", [](const auto& r) { return r->child("a")->child("b"); }, ":root:a:b"},
        {"an array element", [](const auto& r) { return r->child("list")->index(1); }, ":root:list:1"},
        {"below a dict keyed root", [](const auto& r) { return r->child("x")->child("root")->child("y"); },
         ":root:y"},
        {"a node in no tree",
         [](const auto&) {
             // A node made outside any plist has no parent, so its path is its own name alone.
             auto n = std::make_shared<plistDict>();
             n->name = QStringLiteral("loose");
             return n;
         },
         ":loose"},
    };
    // Gives list a second element, so index(1) in the array row reaches a node.
    at("list")->AppendDict();
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // The ASSERT below requires child to yield a node for keys such as a, b, x and y, which
        // kFile does not have.
        const auto node = c.node(file->root);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->AbsolutePath(), QString::fromLatin1(c.path));
    }
}
