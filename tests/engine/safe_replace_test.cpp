/*
 * Exercises the engine's set-aside layer on its own: making fresh temporary names in the target
 * folder, moving originals aside into a TUndoList journal, deleting the set-aside copies and
 * undoing from the journal. Each journal entry pairs a FullName with the AsideName the file was
 * moved to, and an entry for a missing file has both names empty. Read-only files show the
 * difference between the two modes: without a journal the file must be deleted, and that fails,
 * while with a journal it is only renamed.
 */
#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/engine/engine_fixture.h"

namespace upd {
namespace {

class SafeReplaceTest : public test::EngineTest {};

const std::string kCannotDelete =
    "Cannot delete old file. The file may be read-only. If so, change the attribute and try "
    "again.";

TEST_F(SafeReplaceTest, TempNameIsFreshAndLeftUnused) {
    std::string name;
    MakeTempFileName(name);
    // The name lies directly in the target folder; ExtractFileDir drops the trailing slash that
    // target keeps.
    EXPECT_EQ(ExtractFileDir(name) + "/", target);
    EXPECT_FALSE(FileExists(name));
    // Once the target folder does not exist, making a name throws EDifferenceError carrying this
    // exact message.
    SetTargetDir(dir / "missing");
    try {
        MakeTempFileName(name);
        FAIL();
    } catch (const EDifferenceError& e) {
        EXPECT_EQ(e.Message(), "Cannot create a unique name for a temporary file.");
    }
}

TEST_F(SafeReplaceTest, SetAsideMissingFile) {
    TUndoList journal;
    SetAsideFile(target + "none", &journal);
    ASSERT_EQ(journal.Entries.size(), 1u);
    // A missing file still adds an entry, so each set-aside call adds exactly one entry to the
    // journal.
    EXPECT_TRUE(journal.Entries[0].FullName.empty() && journal.Entries[0].AsideName.empty());
    EXPECT_NO_THROW(SetAsideFile(target + "none", nullptr));
    EXPECT_TRUE(test::SnapshotTree(target).empty());
}

TEST_F(SafeReplaceTest, ReadOnlyFileIsRenamedWithAJournalButNotDeletedWithout) {
    Put("ro.txt", "original");
    ASSERT_TRUE(FileSetAttr(target + "ro.txt", faReadOnly));
    try {
        SetAsideFile(target + "ro.txt", nullptr);
        FAIL();
    } catch (const EDifferenceError& e) {
        EXPECT_EQ(e.Message(), kCannotDelete);
    }
    EXPECT_EQ(Get("ro.txt"), "original");

    TUndoList journal;
    SetAsideFile(target + "ro.txt", &journal);
    const TUndoUpdateInfo& entry = journal.Entries.at(0);
    EXPECT_EQ(entry.FullName, target + "ro.txt");
    EXPECT_FALSE(FileExists(target + "ro.txt"));
    // The renamed copy keeps its read-only attribute, which is why the clean-up below has to
    // delete it regardless.
    EXPECT_EQ(FileGetAttr(entry.AsideName), faReadOnly);

    // The clean-up deletes the set-aside original, read-only or not.
    CleanUpSetAsideFiles(journal);
    EXPECT_TRUE(test::SnapshotTree(target).empty());
    EXPECT_TRUE(ChangeLog.Empty());
}

TEST_F(SafeReplaceTest, UndoPutsOriginalsBackNewestFirst) {
    Put("a.txt", "A1");
    Put("b.txt", "B1");
    TUndoList journal;
    // A replace: the delete's entry, then the add's.
    SetAsideFile(target + "a.txt", &journal);
    // The first call moves a.txt aside; the second finds it gone and records an empty entry, and
    // that entry is given FullName so the undo knows to remove the A2 written afterwards.
    journal.Entries.back().FullName = target + "a.txt";
    SetAsideFile(target + "a.txt", &journal);
    Put("a.txt", "A2");
    journal.Entries.back().FullName = target + "a.txt";
    // An added file that did not exist before.
    SetAsideFile(target + "new.txt", &journal);
    Put("new.txt", "N");
    // The same applies to a file that is added new: without FullName, the undo would have nothing
    // to remove.
    journal.Entries.back().FullName = target + "new.txt";

    // Expected result: new.txt and A2 are removed, A1 is back under its own name and b.txt is
    // untouched.
    UndoChanges(journal);
    EXPECT_EQ(test::SnapshotTree(target),
              (std::vector<std::pair<std::string, test::Bytes>>{{"a.txt", test::ToBytes("A1")},
                                                                {"b.txt", test::ToBytes("B1")}}));
    EXPECT_EQ(ChangeLog.Text(),
              "Undoing changes because this update must be \"all or nothing.\"\r\n");
}

TEST_F(SafeReplaceTest, UndoReportsWhatItCannotRestore) {
    TUndoList journal;
    // The aside file named in this entry does not exist, so restoring it fails; the failure is
    // written to the log and the undo returns normally.
    journal.Entries.push_back({target + "x.txt", target + "UpdGONE.TMP"});
    UndoChanges(journal);
    EXPECT_EQ(ChangeLog.Text(),
              "Undoing changes because this update must be \"all or nothing.\"\r\n"
              "Cannot restore original file\r\n   " +
                  target +
                  "x.txt\r\n"
                  "which had been temporarily renamed\r\n   " +
                  target + "UpdGONE.TMP\r\n");
}

}  // namespace
}  // namespace upd
