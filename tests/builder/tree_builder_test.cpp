// The tree builder: which record each file gets, their order, the refusals, and the check that
// stands between a built payload and the written update file.
#include "builder/tree_builder.h"

#include "builder/engine_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Concat;
using test::RandomBytes;
using test::Slice;
using test::WriteFile;

constexpr std::size_t kMiB = 1024 * 1024;

// Two versions of a small program tree with every kind of change.
struct TTrees {
    // Dir is declared before Old and New, which are built from it. Members are initialized in
    // declaration order, so moving Dir below them would use it before it exists.
    test::TempDir Dir;
    std::string Old = Dir / "old";
    std::string New = Dir / "new";

    TTrees() {
        // Both trees get the same folders, including an empty one, which must lead to no record at
        // all.
        for (const std::string& root : {Old, New}) {
            fs::create_directories(root + "/sub/deeper");
            fs::create_directories(root + "/empty-folder");
        }
        const Bytes big = RandomBytes(5 * kMiB + 321, 1);
        const Bytes text = RandomBytes(40000, 2);
        WriteFile(Old + "/big.bin", big);
        // An insertion and a deletion that shift the rest of the file, across several blocks.
        WriteFile(New + "/big.bin",
                  Concat({Slice(big, 0, kMiB), RandomBytes(5000, 3), Slice(big, kMiB, 2 * kMiB),
                          Slice(big, 3 * kMiB + 7000, 2 * kMiB + 321 - 7000)}));
        WriteFile(Old + "/sub/text.dat", text);
        // Bytes 20000 to 20009 of the old text are replaced by the four bytes "edit".
        WriteFile(New + "/sub/text.dat", Concat({Slice(text, 0, 20000), test::ToBytes("edit"),
                                                 Slice(text, 20010, 19990)}));
        WriteFile(Old + "/sub/deeper/same.txt", std::string("unchanged"));
        WriteFile(New + "/sub/deeper/same.txt", std::string("unchanged"));
        WriteFile(Old + "/gone.txt", std::string("deleted in the new version"));
        WriteFile(New + "/sub/added.bin", RandomBytes(12000, 4));  // payload over 8192 bytes
        WriteFile(New + "/empty-added.txt", Bytes{});
        WriteFile(Old + "/becomes-empty.txt", std::string("some text"));
        WriteFile(New + "/becomes-empty.txt", Bytes{});
        WriteFile(Old + "/was-empty.txt", Bytes{});
        WriteFile(New + "/was-empty.txt", std::string("now with text"));
        WriteFile(Old + "/rewritten.bin", RandomBytes(3000, 5));
        WriteFile(New + "/rewritten.bin", RandomBytes(3000, 6));
        // The name is UTF-8 on disk; the record is expected to carry it as the single byte E9.
        WriteFile(New + "/caf\xC3\xA9.txt", std::string("accented name"));
        // A known last-write time for the record's date.
        EXPECT_TRUE(FileSetDate(New + "/sub/added.bin", 0x50B16557));
    }
};

TEST(TreeBuilder, GivesEachFileTheRecordItNeedsInSortedOrder) {
    TTrees trees;
    TTreeBuildResult counts;
    // counts is filled through the pointer alongside the returned records.
    const std::vector<TPayloadEntry> entries = MakeTreeEntries(trees.Old, trees.New, &counts);
    std::vector<std::pair<std::string, int>> seen;
    // Records come sorted by name and use backslashes between folders. same.txt and empty-folder
    // produce no record.
    for (const TPayloadEntry& e : entries) {
        seen.emplace_back(e.Change.FileNameText(), e.Change.Action);
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"becomes-empty.txt", actReplace},  // a patch is never smaller than nothing
        {"big.bin", actPatch},
        {"caf\xE9.txt", actAdd},
        {"empty-added.txt", actAdd},
        {"gone.txt", actDelete},
        {"rewritten.bin", actReplace},
        {"sub\\added.bin", actAdd},
        {"sub\\text.dat", actPatch},
        {"was-empty.txt", actReplace},
    };
    EXPECT_EQ(seen, expected);
    // Only sub/deeper/same.txt is unchanged; big.bin and sub/text.dat are the two patched files.
    EXPECT_EQ(counts.Unchanged, 1);
    EXPECT_EQ(counts.Patched, 2);
    for (const TPayloadEntry& e : entries) {
        if (e.Change.FileNameText() == "sub\\added.bin") {
            EXPECT_EQ(e.Change.FileDate, 0x50B16557u);
        }
        if (e.Change.FileNameText() == "big.bin") {
            // big.bin is over 5 MiB, yet its patch must stay below 20000 bytes.
            EXPECT_LT(e.Data.size(), 20000u);  // the shifts line up, so only the new bytes go
        }
    }
}

TEST(TreeBuilder, WritesACheckedFileOnlyOnSuccess) {
    TTrees trees;
    const std::string out = trees.Dir / "out.upd";
    TTreeBuildOptions options;
    options.OldVersion = "1.0";
    options.NewVersion = "2.0";
    const TTreeBuildResult r = BuildUpdateFromTrees(trees.Old, trees.New, out, options);
    EXPECT_TRUE(FileExists(out));
    // The reported size must match the file as written.
    EXPECT_EQ(r.FileBytes, fs::file_size(out));
    EXPECT_GT(r.PayloadBytes, 8192u);

    // Refusals leave an existing output as it was and create none.
    const Bytes before = test::ReadFile(out);
    // A 32-character version string must be refused, and the earlier output must keep its bytes.
    options.NewVersion = std::string(32, 'x');
    EXPECT_THROW(BuildUpdateFromTrees(trees.Old, trees.New, out, options), EBuildError);
    EXPECT_TRUE(test::ReadFile(out) == before);
    const std::string other = trees.Dir / "other.upd";
    // A missing new tree must be refused before any output file is created.
    EXPECT_THROW(BuildUpdateFromTrees(trees.Old, trees.Dir / "missing", other, {}), EBuildError);
    EXPECT_FALSE(FileExists(other));
}

TEST(TreeBuilder, RoundTripThroughTheEngineGivesTheNewTree) {
    TTrees trees;
    const std::string out = trees.Dir / "out.upd";
    for (const bool allOrNothing : {false, true}) {
        SCOPED_TRACE(allOrNothing);
        TTreeBuildOptions options;
        options.AllOrNothing = allOrNothing;
        BuildUpdateFromTrees(trees.Old, trees.New, out, options);
        const std::string target = trees.Dir / "target";
        fs::remove_all(target);
        // Each mode starts from a fresh copy of the old tree. The update is applied with the
        // command-line tool whose path the build supplies.
        fs::copy(trees.Old, target, fs::copy_options::recursive);
        std::string log;
        std::string command = UPDATE_CLI_PATH;
        command.append(" apply --target ").append(target).append(" ").append(out);
        ASSERT_EQ(test::RunCommand(command, &log), 0) << log;
        EXPECT_NO_THROW(CompareTrees(target, trees.New));
        // The applied tree must keep the last-write time recorded for added.bin.
        EXPECT_EQ(FileAge(target + "/sub/added.bin"), 0x50B16557);
    }
}

TEST(TreeBuilder, EngineCheckRefusesAFileThatDoesNotGiveTheNewTree) {
    TTrees trees;
    std::vector<TPayloadEntry> entries = MakeTreeEntries(trees.Old, trees.New);
    const std::string file = trees.Dir / "x.upd";
    ASSERT_NO_THROW(SaveFile(file, MakeUpdateFile({}, SerializePayload(entries))));
    // The last argument is the scratch directory where the check makes its copies.
    ASSERT_NO_THROW(CheckWithEngine(file, trees.Old, trees.New, trees.Dir.Path()));

    // A record left out: the run succeeds but the tree differs.
    entries.erase(entries.begin());
    SaveFile(file, MakeUpdateFile({}, SerializePayload(entries)));
    EXPECT_THROW(CheckWithEngine(file, trees.Old, trees.New, trees.Dir.Path()), EBuildError);
    // A wrong old fingerprint: the run itself fails, and the message carries its change log.
    entries.front().Change.OldFingerprint.Crc ^= 1;
    SaveFile(file, MakeUpdateFile({}, SerializePayload(entries)));
    try {
        CheckWithEngine(file, trees.Old, trees.New, trees.Dir.Path());
        ADD_FAILURE() << "accepted";
    } catch (const EBuildError& e) {
        EXPECT_NE(std::string(e.what()).find("Skipping file"), std::string::npos) << e.what();
    }
    // The scratch copies are gone.
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(trees.Dir.Path())) {
        // Counts entries whose names start with "chk"; any left behind would be a scratch copy the
        // check kept.
        left += entry.path().filename().string().rfind("chk", 0) == 0;
    }
    EXPECT_EQ(left, 0u);
}

TEST(TreeBuilder, RefusesTreesTheFormatCannotCarry) {
    struct Row {
        const char* What;
        std::function<void(const std::string& newDir)> Make;
    };
    const Row rows[] = {
        {"a name with no Windows-1252 form",
         [](const std::string& d) { WriteFile(d + "/\xE6\x97\xA5.txt", std::string("x")); }},
        {"a name longer than 255 bytes",
         [](const std::string& d) {
             // The path is 200 + 1 + 60 = 261 bytes, relative to the new root.
             const std::string folder = d + "/" + std::string(200, 'a');
             fs::create_directories(folder);
             WriteFile(folder + "/" + std::string(60, 'b'), std::string("x"));
         }},
        {"a symbolic link",
         [](const std::string& d) { fs::create_symlink("/etc/hostname", d + "/link"); }},
        {"a backslash in a name",
         [](const std::string& d) { WriteFile(d + "/a\\b.txt", std::string("x")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        test::TempDir dir;
        fs::create_directories(dir / "old");
        fs::create_directories(dir / "new");
        WriteFile(dir / "new/fine.txt", std::string("fine"));
        // Only the new tree gets the bad entry, next to one ordinary file, so the refusal comes
        // from that entry.
        row.Make(dir / "new");
        EXPECT_THROW(BuildUpdateFromTrees(dir / "old", dir / "new", dir / "out.upd", {}),
                     EBuildError);
        EXPECT_FALSE(FileExists(dir / "out.upd"));
    }
}

TEST(TreeBuilder, CompareTreesNamesTheFirstDifference) {
    struct Row {
        const char* What;
        std::function<void(const std::string& actual)> Change;
        const char* Message;  // empty when the trees count as equal
    };
    const Row rows[] = {
        {"equal", [](const std::string&) {}, ""},
        {"an extra empty folder", [](const std::string& d) { fs::create_directories(d + "/e"); },
         ""},
        {"a missing file", [](const std::string& d) { fs::remove(d + "/sub/b.txt"); },
         "\"sub\\b.txt\" is missing"},
        {"a left-over file", [](const std::string& d) { WriteFile(d + "/Upd1.TMP", Bytes{}); },
         "\"Upd1.TMP\" is left over"},
        {"other content", [](const std::string& d) { WriteFile(d + "/a.txt", std::string("A")); },
         "\"a.txt\" differs"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        test::TempDir dir;
        for (const std::string& root : {dir / "x", dir / "y"}) {
            fs::create_directories(root + "/sub");
            WriteFile(root + "/a.txt", std::string("a"));
            WriteFile(root + "/sub/b.txt", std::string("b"));
        }
        // Only x, the tree taken as the actual result, is changed; y stays the expected tree.
        row.Change(dir / "x");
        if (std::string(row.Message).empty()) {
            EXPECT_NO_THROW(CompareTrees(dir / "x", dir / "y"));
            continue;
        }
        try {
            CompareTrees(dir / "x", dir / "y");
            ADD_FAILURE() << "no difference found";
        } catch (const EBuildError& e) {
            // Messages name files with backslashes, the way records do.
            EXPECT_NE(std::string(e.what()).find(row.Message), std::string::npos) << e.what();
        }
    }
}

// The check must catch a payload that does not bring the old tree to the new one.
TEST(TreeBuilder, CheckCatchesEveryWayAPayloadCanBeWrong) {
    TTrees trees;
    const std::vector<TPayloadEntry> good = MakeTreeEntries(trees.Old, trees.New);
    ASSERT_NO_THROW(CheckPayloadAgainstTrees(SerializePayload(good), trees.Old, trees.New));

    // A missing name throws, so a row cannot silently spoil nothing.
    auto find = [&](std::vector<TPayloadEntry>& entries, const char* name) -> TPayloadEntry& {
        for (TPayloadEntry& e : entries) {
            if (e.Change.FileNameText() == name) {
                return e;
            }
        }
        throw std::runtime_error(name);
    };
    struct Row {
        const char* What;
        std::function<void(std::vector<TPayloadEntry>&)> Spoil;
    };
    const Row rows[] = {
        {"a carried byte changed", [&](auto& e) { find(e, "sub\\added.bin").Data[100] ^= 1; }},
        {"a difference byte changed and its CRC with it",
         [&](auto& e) {
             TPayloadEntry& p = find(e, "sub\\text.dat");
             // The record is rebuilt by PatchEntryFromStream from Data without its first 4 and
             // last 5 bytes. The content changes, while the new record gets a CRC that matches it.
             p = PatchEntryFromStream("sub\\text.dat", p.Change.OldFingerprint,
                                      p.Change.NewFingerprint, p.Change.FileDate,
                                      Bytes(p.Data.begin() + 4, p.Data.end() - 4 - 1));
         }},
        {"a wrong difference CRC", [&](auto& e) { find(e, "big.bin").Data.back() ^= 1; }},
        {"a wrong old fingerprint",
         [&](auto& e) { find(e, "big.bin").Change.OldFingerprint.Crc ^= 1; }},
        {"a wrong new fingerprint",
         [&](auto& e) { find(e, "rewritten.bin").Change.NewFingerprint.Crc ^= 1; }},
        {"a wrong date", [&](auto& e) { find(e, "sub\\added.bin").Change.FileDate += 1; }},
        {"a missing record", [&](auto& e) { e.erase(e.begin()); }},
        {"a delete of a kept file",
         [&](auto& e) { e.push_back(DeleteEntry("sub\\deeper\\same.txt")); }},
        {"an add that should be a replace",
         [&](auto& e) { find(e, "rewritten.bin").Change.Action = actAdd; }},
        {"an unknown action", [&](auto& e) { e.push_back(UnknownEntry(7, "x", Bytes{1})); }},
        {"the same file twice", [&](auto& e) { e.push_back(e.front()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        std::vector<TPayloadEntry> spoilt = good;
        row.Spoil(spoilt);
        EXPECT_THROW(CheckPayloadAgainstTrees(SerializePayload(spoilt), trees.Old, trees.New),
                     EBuildError);
    }
    Bytes truncated = SerializePayload(good);
    // A payload cut by one byte must be refused as well.
    truncated.resize(truncated.size() - 1);
    EXPECT_THROW(CheckPayloadAgainstTrees(truncated, trees.Old, trees.New), EBuildError);
}

}  // namespace
}  // namespace upd
