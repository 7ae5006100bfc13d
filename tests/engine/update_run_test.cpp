/*
 * Runs whole update files through RunUpdate against a scratch target folder. Each test checks the
 * resulting files, the exact text of the change log, the global UpdateFailed flag and what the
 * recording front end saw. Update files are built with the writer library from payload entries,
 * except where a test patches raw bytes to make a damaged file. The helpers Updated, Added,
 * Deleted and Skipped rebuild the log's message for each change, each ending in a blank line, so
 * an expected log is their concatenation in record order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos_time.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "tests/engine/engine_fixture.h"

namespace upd {
namespace {

using test::Span;

// A fixed file stamp: the date fields are packed into the upper 16 bits and the time fields,
// shifted by 11 and 5, into the lower 16; runs must put it on the files they write.
const std::uint32_t kDate = ((43u << 9 | 3u << 5 | 14u) << 16) | (9u << 11 | 30u << 5 | 0u);
const std::string kCorrupt = "Invalid changes. The Update File may be corrupt.";

class UpdateRunTest : public test::EngineTest {
  protected:
    TPayloadEntry Patch(const std::string& name, const std::string& from, const std::string& to) {
        return PatchEntry(name, Span(from), Span(to), kDate);
    }
    std::string Updated(const std::string& name) {
        // Names are passed with '/' because the log shows a record's name with its backslashes
        // turned into slashes.
        return "Updated file to version \"2.0\":\r\n   " + target + name + "\r\n\r\n";
    }
    std::string Added(const std::string& name) {
        return "Added new file:\r\n   " + target + name + "\r\n\r\n";
    }
    std::string Deleted(const std::string& name) {
        return "Deleted obsolete file:\r\n   " + target + name + "\r\n\r\n";
    }
    std::string Skipped(const std::string& name, const std::string& why) {
        // A skip puts the path on the heading line and the reason, indented, on the next line.
        return "Skipping file: " + target + name + "\r\n   " + why + "\r\n\r\n";
    }
};

TEST_F(UpdateRunTest, AppliesEveryKindOfChangeAndLogsIt) {
    Put("app.exe", std::string(5000, 'a') + "version one" + std::string(5000, 'z'));
    Put("old.txt", "obsolete");
    Put("conf.ini", "x=1");
    const std::string update = MakeUpdate({
        Patch("app.exe", Get("app.exe"),
              std::string(5000, 'a') + "version 2!" + std::string(5000, 'z')),
        AddEntry("Sub\\Deeper\\new.txt", Span(std::string("fresh")), kDate),
        DeleteEntry("old.txt"),
        ReplaceEntry("conf.ini", Span(std::string("x=2")), kDate),
        UnknownEntry(7, "ignored", Span(std::string("whatever"))),
    });
    const std::string log = Run(update);
    // The replace of conf.ini is logged as a delete followed by an add, and the record with action
    // 7 leaves no line at all.
    EXPECT_EQ(log, Updated("app.exe") + Added("Sub/Deeper/new.txt") + Deleted("old.txt") +
                       Deleted("conf.ini") + Added("conf.ini"));
    EXPECT_FALSE(UpdateFailed);
    EXPECT_EQ(Get("Sub/Deeper/new.txt"), "fresh");
    EXPECT_EQ(Get("conf.ini"), "x=2");
    EXPECT_FALSE(FileExists(target + "old.txt"));
    // FileAge is compared bit for bit with the stamp carried in the record.
    EXPECT_EQ(static_cast<std::uint32_t>(FileAge(target + "app.exe")), kDate);
    EXPECT_EQ(static_cast<std::uint32_t>(FileAge(target + "Sub/Deeper/new.txt")), kDate);
    EXPECT_TRUE(TempFilesLeft().empty());
    // Interactive ending: the log window once, with the default cursor.
    EXPECT_EQ(front.shownLogs, std::vector<std::string>({log}));
    EXPECT_FALSE(front.cursorBusyWhenLogShown);
    // The busy cursor comes before anything else the front end records.
    EXPECT_EQ(front.events.front(), "busy");
    EXPECT_EQ(front.fileNames.front(), target + "app.exe");

    // Applied again: every patch is refused as already updated.
    const std::string again = Run(update);
    EXPECT_NE(again.find(Skipped("app.exe", "File already updated to version \"2.0\"")),
              std::string::npos)
        << again;
    EXPECT_TRUE(UpdateFailed);
}

TEST_F(UpdateRunTest, MissingUpdateFileIsReported) {
    const std::string name = dir / "none.upd";
    // A missing update file fails the run before any change is made, with "Updates not applied."
    // written ahead of the reason.
    EXPECT_EQ(Run(name),
              "Updates not applied.\r\nCan't find file containing changes\r\n   " + name + "\r\n");
    EXPECT_TRUE(UpdateFailed);
}

TEST_F(UpdateRunTest, EmptyPayloadHasNoMessages) {
    const std::string update = MakeUpdate({});
    // Even an empty payload shows the progress window and then hides it.
    EXPECT_EQ(Run(update), "There are no messages to report.\r\n");
    EXPECT_FALSE(UpdateFailed);
    EXPECT_NE(std::find(front.events.begin(), front.events.end(), "show progress"),
              front.events.end());
    EXPECT_NE(std::find(front.events.begin(), front.events.end(), "hide progress"),
              front.events.end());
}

// Five records, the third fails.
TEST_F(UpdateRunTest, FailedChangeIsSkippedOrUndone) {
    for (const bool allOrNothing : {false, true}) {
        SCOPED_TRACE(allOrNothing ? "all or nothing" : "each on its own");
        UpdateFailed = false;
        std::filesystem::remove_all(target);
        std::filesystem::create_directories(target);
        Put("one.txt", "1");
        Put("two.txt", "2");
        // three.txt does not hold the old content the patch expects, so the third record is
        // refused.
        Put("three.txt", "3 but not the expected one");
        Put("four.txt", "4");
        const auto before = test::SnapshotTree(target);
        const std::string update = MakeUpdate(
            {Patch("one.txt", "1", "one"), AddEntry("Two\\new.txt", Span(std::string("2")), kDate),
             Patch("three.txt", "3", "three"), DeleteEntry("four.txt"),
             AddEntry("five.txt", Span(std::string("5")), kDate)},
            allOrNothing);
        const std::string log = Run(update);
        EXPECT_TRUE(UpdateFailed);
        const std::string skipped = Skipped("three.txt", "File is not expected version \"1.0\"");
        // Each on its own: the run goes on past the refusal and still applies the last two
        // records.
        if (!allOrNothing) {
            EXPECT_EQ(log, Updated("one.txt") + Added("Two/new.txt") + skipped +
                               Deleted("four.txt") + Added("five.txt"));
            EXPECT_EQ(Get("one.txt"), "one");
            EXPECT_EQ(Get("five.txt"), "5");
        } else {
            // All or nothing: the refusal ends the run, so nothing after it is logged, and the two
            // changes made before it are undone.
            EXPECT_EQ(log, Updated("one.txt") + Added("Two/new.txt") + skipped +
                               "Undoing changes because this update must be \"all or "
                               "nothing.\"\r\nUpdates not applied.\r\n\r\n");
            // Everything as before, the created folder included.
            EXPECT_EQ(test::SnapshotTree(target), before);
        }
        EXPECT_TRUE(TempFilesLeft().empty());
    }
}

TEST_F(UpdateRunTest, HarmlessSkipsNeitherFailNorUndo) {
    Put("keep.txt", "k");
    const std::string update = MakeUpdate(
        {DeleteEntry("gone.txt"), ReplaceEntry("gone2.txt", Span(std::string("r")), kDate),
         AddEntry("after.txt", Span(std::string("a")), kDate)},
        true);
    // Deleting or replacing a missing file is logged as a skip, but it neither sets UpdateFailed
    // nor starts the undo, even in all-or-nothing mode; the replace does not create the file
    // either.
    EXPECT_EQ(Run(update), Skipped("gone.txt", "File not found.") +
                               Skipped("gone2.txt", "File not found.") + Added("after.txt"));
    EXPECT_FALSE(UpdateFailed);
    EXPECT_FALSE(FileExists(target + "gone2.txt"));
}

TEST_F(UpdateRunTest, PatchOfMissingFileSkipsItsDataByItsOwnSize) {
    const std::string update =
        MakeUpdate({Patch("missing.bin", std::string(3000, 'q'), std::string(3000, 'r')),
                    AddEntry("next.txt", Span(std::string("n")), kDate)});
    // The record does not give a patch's data length, so the run must step over that data by its
    // own size to reach next.txt; unlike the harmless skips, a missing patch target fails the run.
    EXPECT_EQ(Run(update), Skipped("missing.bin", "File not found.") + Added("next.txt"));
    EXPECT_TRUE(UpdateFailed);
}

TEST_F(UpdateRunTest, EmptyAddAndExistingTarget) {
    Put("exists.txt", "old content");
    const std::string update =
        MakeUpdate({AddEntry("empty.txt", {}, kDate),
                    AddEntry("exists.txt", Span(std::string("new")), kDate)});
    Run(update);
    EXPECT_FALSE(UpdateFailed);
    // A zero-length add makes an empty file, and an add onto an existing file overwrites it
    // without a refusal.
    EXPECT_EQ(Get("empty.txt"), "");
    EXPECT_EQ(Get("exists.txt"), "new");
}

TEST_F(UpdateRunTest, DamagedRecordDataFailsTheChangeOnly) {
    Put("a.txt", "alpha");
    TPayloadEntry badAdd = AddEntry("bad.txt", Span(std::string("12345")), kDate);
    // Flips a content byte of the add so that its CRC check fails.
    badAdd.Data[0] ^= 1;
    TPayloadEntry badPatch = Patch("a.txt", "alpha", "beta");
    badPatch.Data[6] ^= 1;  // inside the difference stream, so its CRC no longer matches
    const std::string update =
        MakeUpdate({badAdd, badPatch, AddEntry("ok.txt", Span(std::string("o")), kDate)});
    EXPECT_EQ(Run(update), Skipped("bad.txt", "Added file fails CRC check.") +
                               Skipped("a.txt", kCorrupt) + Added("ok.txt"));
    // Neither damaged change leaves a trace, and ok.txt after them is still applied.
    EXPECT_EQ(Get("a.txt"), "alpha");
    EXPECT_FALSE(FileExists(target + "bad.txt"));
    EXPECT_TRUE(TempFilesLeft().empty());
}

TEST_F(UpdateRunTest, NamesThatLeaveTheTargetAreRefused) {
    std::filesystem::create_directories(dir / "outside");
    test::WriteFile(dir / "outside/victim.txt", "safe");
    // A symlink inside target points to a folder outside it, so "link\\victim.txt" leads outside
    // even though the name contains no "..".
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (target + "link").c_str()), 0);
    const std::string outside = "File name points outside the target directory.";
    // Each name is tried as an add, a delete and a patch. The list covers parent steps, a drive, a
    // rooted name, an empty component, a "." component, the symlink, a nested escape and the empty
    // name.
    for (const std::string name :
         {"..\\outside\\victim.txt", "C:\\victim.txt", "\\abs.txt", "a\\\\b.txt", ".\\x.txt",
          "link\\victim.txt", "sub\\..\\..\\x.txt", ""}) {
        SCOPED_TRACE(name);
        UpdateFailed = false;
        const std::string update = MakeUpdate(
            {AddEntry(name, Span(std::string("evil")), kDate), DeleteEntry(name),
             Patch(name, "safe", "evil"), AddEntry("fine.txt", Span(std::string("f")), kDate)});
        const std::string log = Run(update);
        EXPECT_NE(log.find(outside), std::string::npos) << log;
        EXPECT_NE(log.find(Added("fine.txt")), std::string::npos) << log;
        EXPECT_TRUE(UpdateFailed);
        EXPECT_EQ(test::ReadFile(dir / "outside/victim.txt"), test::ToBytes("safe"));
        // Deleted so that the next iteration's add of fine.txt starts from nothing.
        ASSERT_TRUE(DeleteFile(target + "fine.txt"));
    }
}

TEST_F(UpdateRunTest, NamesMatchWithoutRegardToCase) {
    std::filesystem::create_directories(target + "Data");
    Put("Data/Readme.TXT", "v1");
    const std::string update =
        MakeUpdate({Patch("DATA\\readme.txt", "v1", "v2"),
                    AddEntry("data\\new.txt", Span(std::string("n")), kDate)});
    const std::string log = Run(update);
    EXPECT_FALSE(UpdateFailed) << log;
    EXPECT_EQ(Get("Data/Readme.TXT"), "v2");
    EXPECT_EQ(Get("Data/new.txt"), "n");
    // Records match the existing Data folder and Readme.TXT whatever their case, so no second
    // folder is made.
    EXPECT_FALSE(std::filesystem::exists(target + "data"));
    // The log shows the record's own spelling.
    EXPECT_NE(log.find(target + "DATA/readme.txt"), std::string::npos);
}

TEST_F(UpdateRunTest, ReadOnlyAndHeldFiles) {
    Put("ro.txt", "1");
    ASSERT_TRUE(FileSetAttr(target + "ro.txt", faReadOnly));
    Put("held.txt", "h1");
    auto holder = TFileStream::OpenRead(target + "held.txt");
    const std::string update =
        MakeUpdate({Patch("ro.txt", "1", "2"), Patch("held.txt", "h1", "h2")});
    // Without a journal the read-only file cannot be deleted to make way for the new one, and the
    // held file cannot be opened while holder keeps it open.
    EXPECT_EQ(
        Run(update),
        Skipped("ro.txt",
                "Cannot delete old file. The file may be read-only. If so, change the "
                "attribute and try again.") +
            Skipped("held.txt", "Cannot open file " + target +
                                    "held.txt\r\nFile may be in use by another process or may "
                                    "be marked read-only."));
    EXPECT_EQ(Get("ro.txt"), "1");
    // Releases the held file before the next run.
    holder.reset();

    // All or nothing: the read-only original is set aside, replaced and cleaned up.
    const std::string aon = MakeUpdate({Patch("ro.txt", "1", "2")}, true, "aon.upd");
    EXPECT_EQ(Run(aon), Updated("ro.txt"));
    EXPECT_EQ(Get("ro.txt"), "2");
    EXPECT_TRUE(TempFilesLeft().empty());
}

TEST_F(UpdateRunTest, CorruptHuffmanTableFailsTheRunAndAsksForExitCode1) {
    // Unpacked size 10, then a block head whose only code length is 1: an incomplete code.
    const test::Bytes payload = {10, 0, 0, 0, 0x00, 0x01, 0x09, 0x00};
    TUpdateFileOptions options;
    std::vector<std::uint8_t> file = MakeUpdateFile(options, {});
    // Keeps only the header of an empty-payload file and then appends the hand-made payload.
    file.resize(kHeaderSize);
    file.insert(file.end(), payload.begin(), payload.end());
    const std::uint32_t crc = CalcCrc32(payload.data(), payload.size());
    for (int i = 0; i < 4; ++i) {
        // The payload CRC sits at bytes 80 to 83, least significant byte first; rewriting it lets
        // the bad payload pass the CRC check, so the decoder itself meets the bad data.
        file[80 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    SaveFile(dir / "bad.upd", file);
    EXPECT_EQ(Run(dir / "bad.upd"), "Updates not applied.\r\n" + kCorrupt + "\r\n");
    EXPECT_TRUE(UpdateFailed);
    // Besides the log message, a corrupt payload sets ExitCodeAfterRun to 1, and the log window
    // appears once.
    EXPECT_EQ(ExitCodeAfterRun, 1);
    EXPECT_EQ(front.shownLogs.size(), 1u);
}

// Failures that used to leave a run unreported now fail it with their own message.
TEST_F(UpdateRunTest, EveryFailureOfTheFileIsReported) {
    const std::string good = MakeUpdate({AddEntry("a.txt", Span(std::string("a")), kDate)});
    // The temporary name cannot be made.
    SetTargetDir(dir / "no-such-folder");
    EXPECT_EQ(Run(good),
              "Updates not applied.\r\nCannot create a unique name for a temporary file.\r\n");
    EXPECT_TRUE(UpdateFailed);
    SetTargetDir(target);

    // The file ends inside the payload CRC.
    UpdateFailed = false;
    test::Bytes cut = test::ReadFile(good);
    // At 82 bytes the file ends two bytes into the payload CRC.
    cut.resize(82);
    test::WriteFile(dir / "cut.upd", cut);
    EXPECT_EQ(Run(dir / "cut.upd"), "Updates not applied.\r\nStream read error\r\n");
    EXPECT_TRUE(UpdateFailed);

    // The payload ends inside a record's length field.
    UpdateFailed = false;
    std::vector<std::uint8_t> raw = SerializePayload({UnknownEntry(9, "x", {})});
    // The record is cut two bytes into the 4-byte length field that follows it.
    raw.resize(kFileChangeSize + 2);
    SaveFile(dir / "short.upd", MakeUpdateFile(TUpdateFileOptions{}, raw));
    EXPECT_EQ(Run(dir / "short.upd"), "Updates not applied.\r\nStream read error\r\n");
    EXPECT_TRUE(UpdateFailed);
}

TEST_F(UpdateRunTest, WalkThatGoesBackwardsOrPastTheEndIsACorruptFile) {
    Put("a.txt", "A");
    for (const bool allOrNothing : {false, true}) {
        for (const std::int32_t length : {-300, -4, 1000000}) {
            SCOPED_TRACE(std::to_string(length) + (allOrNothing ? " all or nothing" : ""));
            UpdateFailed = false;
            std::vector<std::uint8_t> raw =
                SerializePayload({AddEntry("b.txt", Span(std::string("B")), kDate),
                                  UnknownEntry(9, "x", Span(std::string("data")))});
            // The last record ends with its 4-byte length followed by the 4 data bytes "data", so
            // the length field starts 8 bytes from the end.
            const std::size_t lengthAt = raw.size() - 8;
            for (int i = 0; i < 4; ++i) {
                // Each length is stored least significant byte first; -300 and -4 send the walk
                // backwards, and 1000000 sends it past the end.
                raw[lengthAt + i] =
                    static_cast<std::uint8_t>(static_cast<std::uint32_t>(length) >> (8 * i));
            }
            TUpdateFileOptions options;
            options.AllOrNothing = allOrNothing;
            SaveFile(dir / "walk.upd", MakeUpdateFile(options, raw));
            const std::string log = Run(dir / "walk.upd");
            EXPECT_TRUE(UpdateFailed);
            EXPECT_NE(log.find("Updates not applied.\r\n" + kCorrupt), std::string::npos) << log;
            // b.txt is added before the bad length is reached, so it stays after an ordinary run
            // and is undone under all or nothing.
            EXPECT_EQ(FileExists(target + "b.txt"), !allOrNothing);
            // Removed so that each combination starts without b.txt.
            DeleteFile(target + "b.txt");
        }
    }
}

TEST_F(UpdateRunTest, SecondRunWhileOneIsInProgressIsRefused) {
    const std::string update = MakeUpdate({AddEntry("a.txt", Span(std::string("a")), kDate)});
    bool refused = false;
    // Starts a nested RunUpdate from the first run's ProcessMessages yield and records whether it
    // was refused with this message.
    front.onYield = [&] {
        try {
            RunUpdate(update);
        } catch (const Exception& e) {
            refused = e.Message() == "An update is already in progress.";
        }
    };
    Run(update);
    EXPECT_TRUE(refused);
    // The outer run still completes, and afterwards no run is marked as in progress.
    EXPECT_EQ(Get("a.txt"), "a");
    EXPECT_FALSE(RunInProgress());
}

TEST_F(UpdateRunTest, BatchEndingSavesLogOrErr) {
    // Batch mode: a successful run shows no log window, and the log is saved in the target folder
    // under the update file's base name with .log.
    AutoMode = true;
    const std::string good =
        MakeUpdate({AddEntry("a.txt", Span(std::string("a")), kDate)}, false, "Patch005.upd");
    const std::string log = Run(good);
    EXPECT_EQ(test::ReadFile(target + "Patch005.log"), test::ToBytes(log));
    EXPECT_TRUE(front.shownLogs.empty());

    const std::string missing = dir / "Missing.upd";
    const std::string errLog = Run(missing);
    // A failed batch run saves its text with .err, sets the error caption and does show the log,
    // once.
    EXPECT_EQ(test::ReadFile(target + "Missing.err"), test::ToBytes(errLog));
    EXPECT_EQ(front.logCaption, "Error in Update !");
    EXPECT_EQ(front.shownLogs.size(), 1u);
}

}  // namespace
}  // namespace upd
