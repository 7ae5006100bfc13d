// Batch runs end to end through the same code the desktop program uses, with recording views
// in place of the error boxes, the log window and the progress dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/runstate/run_state.h"
#include "batch/AutoUpdate.h"
#include "builder/update_writer.h"
#include "engine/DoUpdate.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

// The counter's registry path: the part after the last backslash, "Level", is the value name, and
// "Software\Example" is its key. The same text is the third parameter of every sequence run, so
// the tests and the run read and write one value.
const std::string kCounter = "Software\\Example\\Level";
// Every expected box text joins its lines with these two characters, in this order. Boxes are
// compared whole, so swapping them or using a single break would fail every message check.
constexpr const char* kBreak = "\n\r";

// Stands in for all three views at once. It keeps each error box text in order, the caption the
// log had when it was shown modally, how often the log was hidden, and the last progress caption.
// The remaining calls are accepted and dropped.
class TRecorder : public TErrorBoxView, public TLogView, public TProgressView {
  public:
    void ShowErrorBox(const std::string& message) override { Boxes.push_back(message); }
    void SetLogCaption(const std::string& caption) override { LogCaption = caption; }
    // The message itself is ignored. Only the caption in force at that moment is kept, which is
    // how a failed run is told apart ("Error in Update !").
    void ShowLogModal(const std::string&) override { LogShownWith.push_back(LogCaption); }
    void HideLog() override { ++LogHidden; }
    void ShowProgress() override {}
    void HideProgress() override {}
    void SetProgressCaption(const std::string& caption) override { ProgressCaption = caption; }
    void SetFileName(const std::string&) override {}
    void SetFileBar(int) override {}
    void SetGeneralBar(int) override {}
    void ProcessMessages() override {}

    std::vector<std::string> Boxes;
    std::string LogCaption;
    std::vector<std::string> LogShownWith;
    int LogHidden = 0;
    std::string ProgressCaption;
};

// Each case runs in folders of its own under one temporary folder, with the registry store pointed
// into them and the process-wide run state reset. The recorder is installed as the front end, so
// views_ must stay at a fixed address while a run is going.
class BatchRun : public ::testing::Test {
  protected:
    void SetUp() override {
        previousDir_ = GetCurrentDir();
        NewCase();
    }
    // The front end is emptied first, so no view pointer into views_ remains once the fixture
    // goes. The working folder is restored because a run leaves it in the program's folder (see
    // the check of GetCurrentDir).
    void TearDown() override {
        SetFrontEnd({});
        SetCurrentDir(previousDir_);
        ::unsetenv("UPDATE_REGISTRY_DIR");
        ResetRunState();
    }

    // A fresh set of folders, an empty registry and the start state of a process.
    void NewCase() {
        // A previous run may have moved the working folder into its tools folder, so it is
        // restored before the next folders are made. base_ is numbered per case ("case1/",
        // "case2/", ...) so no case sees another's files or registry.
        SetCurrentDir(previousDir_);
        base_ = dir_ / ("case" + std::to_string(++cases_) + "/");
        ASSERT_TRUE(CreateDir(base_));
        ::setenv("UPDATE_REGISTRY_DIR", (base_ + "registry").c_str(), 1);
        // Every global a run touches is reset here: run state, change log, follow-on program and
        // progress dialog. Without this, AutoMode or UpdateFailed from the last case would carry
        // over.
        ResetRunState();
        ChangeLog.Clear();
        FollowOnProgram.clear();
        ProgressDlg.Reset();
        ASSERT_TRUE(CreateDir(Updates()));
        ASSERT_TRUE(CreateDir(Target()));
        ASSERT_TRUE(CreateDir(base_ + "tools"));
        // The follow-on program notes that it ran, in the folder it was started in.
        test::WriteFile(Program(), "#!/bin/sh\necho started > started\n");
        ::chmod(Program().c_str(), 0755);
        // A fresh recorder is assigned into the same object, so the pointers installed below stay
        // valid and every record starts empty.
        views_ = TRecorder();
        TFrontEnd views;
        views.ErrorBox = &views_;
        views.Log = &views_;
        views.Progress = &views_;
        SetFrontEnd(views);
    }

    // Both folders end with "/", so file names are appended directly. Expected messages rely on
    // that: the target is shown with its slash.
    std::string Updates() const { return base_ + "upd/"; }
    std::string Target() const { return base_ + "app/"; }
    std::string Program() const { return base_ + "tools/setup"; }
    std::string Mask() const { return Updates() + "Data???.upd"; }

    // An update file that adds fileN.txt holding "N".
    void MakeUpdate(const std::string& name, int n) const {
        const std::string text = std::to_string(n);
        const std::vector<std::uint8_t> content(text.begin(), text.end());
        TUpdateFileOptions options;
        options.OldVersion = "v";
        options.OldVersion += std::to_string(n - 1);
        options.NewVersion = "v";
        options.NewVersion += text;
        const auto payload =
            SerializePayload({AddEntry("file" + text + ".txt", content, 0x5A210000)});
        SaveFile(Updates() + name, MakeUpdateFile(options, payload));
    }
    void MakeNumbered(std::initializer_list<int> numbers) const {
        for (int n : numbers) {
            // The number is padded to three digits: 7 gives "Data007.upd". 1000 gives
            // "Data1000.upd", since ZeroPad never shortens.
            MakeUpdate("Data" + ZeroPad(std::to_string(n), 3) + ".upd", n);
        }
    }
    // A file with the right name that the update run refuses.
    void MakeBrokenUpdate(const std::string& name) const {
        test::WriteFile(Updates() + name, "not an update file");
    }
    bool Applied(int n) const { return FileExists(Target() + "file" + std::to_string(n) + ".txt"); }
    std::vector<int> AppliedOf(std::initializer_list<int> numbers) const {
        std::vector<int> applied;
        for (int n : numbers) {
            if (Applied(n)) {
                applied.push_back(n);
            }
        }
        return applied;
    }

    // The ASSERT inside a void helper ends only this helper on failure, not the calling test.
    static void SetCounter(const std::string& text) {
        ASSERT_TRUE(WriteRegPathValue(HKEY_LOCAL_MACHINE, kCounter, text));
    }
    // An absent value reads as "". The read also creates the key, so an absent counter still
    // compares equal to "".
    static std::string Counter() {
        std::string value;
        ReadRegPathValue(HKEY_LOCAL_MACHINE, kCounter, value);
        return value;
    }
    // The program runs on its own; give it a moment to leave its note (a short one when it is
    // not expected: it is started before the batch run returns).
    bool ProgramStarted(int waitMs = 5000) const {
        const std::string note = base_ + "tools/started";
        for (int i = 0; i < waitMs / 20 && !FileExists(note); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return FileExists(note);
    }
    // A four-parameter run: mask, target folder, counter path and follow-on program.
    bool RunSequence() { return RunBatchUpdate({Mask(), Target(), kCounter, Program()}); }

    test::TempDir dir_;
    std::string base_;
    int cases_ = 0;
    std::string previousDir_;
    TRecorder views_;
};

// The counter text is read as a number (see CounterToNumber), and every file numbered above it is
// applied. An absent, empty, "000" or "abc" counter reads as 0, so Data001 to Data003 are applied.
// "001" leaves 2 and 3. "-01" is -1, so Data000 is applied too. "$01" is hex 1. Every case ends
// with the counter at "003", the log hidden once, and the program started in its own folder.
TEST_F(BatchRun, AppliesEveryNewerFileInOrderThenStartsTheProgram) {
    struct Case {
        const char* counter;  // nullptr: absent
        std::vector<int> applied;
    };
    const Case cases[] = {{nullptr, {1, 2, 3}}, {"", {1, 2, 3}}, {"000", {1, 2, 3}},
                          {"abc", {1, 2, 3}},   {"001", {2, 3}}, {"-01", {0, 1, 2, 3}},
                          {"$01", {2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter != nullptr ? c.counter : "absent");
        NewCase();
        MakeNumbered({0, 1, 2, 3});
        if (c.counter != nullptr) {
            SetCounter(c.counter);
        }
        EXPECT_TRUE(RunSequence());
        EXPECT_EQ(views_.Boxes, std::vector<std::string>{});
        EXPECT_EQ(AppliedOf({0, 1, 2, 3}), c.applied);
        EXPECT_EQ(Counter(), "003");
        EXPECT_TRUE(AutoMode);
        // The log is named after the last file applied, in the target folder.
        EXPECT_TRUE(FileExists(Target() + "Data003.log"));
        EXPECT_EQ(views_.ProgressCaption, "Updating files in: " + Target());
        EXPECT_TRUE(views_.LogShownWith.empty());
        EXPECT_EQ(views_.LogHidden, 1);
        EXPECT_TRUE(ProgramStarted());
        // GetCurrentDir gives no final "/", so one is added before comparing.
        EXPECT_EQ(GetCurrentDir() + "/", base_ + "tools/");
    }

    // Run again: nothing newer.
    NewCase();
    MakeNumbered({1, 2, 3});
    SetCounter("003");
    EXPECT_TRUE(RunSequence());
    // With the counter at 003 and nothing above it, the box names the counter's own file. The
    // expected text spells the extension ".Upd", whatever case the mask uses.
    EXPECT_EQ(views_.Boxes,
              std::vector<std::string>{"There is no newer .Upd-file than:" + std::string(kBreak) +
                                       Updates() + "Data003.Upd"});
    EXPECT_EQ(AppliedOf({1, 2, 3}), std::vector<int>{});
    // Only a short wait, since the program is expected not to start.
    EXPECT_FALSE(ProgramStarted(200));
}

// The run applies files in order until a number is missing, then shows one box naming the missing
// file. Files after the gap are left alone. In the first case the counter 002 leads to 3 and 4
// being applied; Data005 is missing, so 6 is not applied and the counter ends at "004".
TEST_F(BatchRun, StopsAtTheFirstGapWithTheCounterAtTheLastFileApplied) {
    struct Case {
        std::vector<std::string> files;
        const char* counter;
        std::vector<int> applied;
        const char* missing;
    };
    const Case cases[] = {
        {{"Data003.upd", "Data004.upd", "Data006.upd"}, "002", {3, 4}, "Data005.upd"},
        // A file outside the numbered row sorts among them.
        {{"Data001.upd", "Data002.upd", "Data01x.upd"}, nullptr, {1, 2}, "Data003.upd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        NewCase();
        for (const std::string& file : c.files) {
            // Characters 4 to 6 of the name give its number. atoi stops at a non-digit, so
            // "Data01x.upd" becomes 1 and that file also adds file1.txt.
            const int n = std::atoi(file.substr(4, 3).c_str());
            MakeUpdate(file, n);
        }
        if (c.counter != nullptr) {
            SetCounter(c.counter);
        }
        EXPECT_TRUE(RunSequence());
        EXPECT_EQ(views_.Boxes,
                  std::vector<std::string>{"There is an missing file in the row of .Upd-files" +
                                           std::string(kBreak) + "The file:" + kBreak + c.missing +
                                           kBreak + "doesn't exists"});
        EXPECT_EQ(AppliedOf({1, 2, 3, 4, 5, 6}), c.applied);
        // The counter holds the last file applied, padded: {3, 4} gives "004".
        EXPECT_EQ(Counter(), ZeroPad(std::to_string(c.applied.back()), 3));
        // A run stopped at a gap does not hide the log, unlike a run that completes.
        EXPECT_EQ(views_.LogHidden, 0);
        EXPECT_FALSE(ProgramStarted(200));
    }
}

// Neither the mask's case nor the files' case has to match. The log keeps the spelling of the file
// as found, "data003.log".
TEST_F(BatchRun, FindsFilesWhoseNameDiffersInCase) {
    MakeUpdate("Data002.UPD", 2);
    MakeUpdate("data003.Upd", 3);
    SetCounter("001");
    EXPECT_TRUE(RunBatchUpdate({Updates() + "DATA???.UPD", Target(), kCounter}));
    EXPECT_EQ(views_.Boxes, std::vector<std::string>{});
    EXPECT_EQ(AppliedOf({2, 3}), (std::vector<int>{2, 3}));
    EXPECT_EQ(Counter(), "003");
    EXPECT_TRUE(FileExists(Target() + "data003.log"));
}

// Data002 cannot be read as an update, so the run stops after Data001. The counter stays at "001",
// an .err file is left for the failed file, and the log is shown modally with the error caption.
// No box appears and the program is not started.
TEST_F(BatchRun, AFailedUpdateEndsTheSequence) {
    MakeNumbered({1, 3});
    MakeBrokenUpdate("Data002.upd");
    EXPECT_TRUE(RunSequence());
    EXPECT_EQ(views_.Boxes, std::vector<std::string>{});
    EXPECT_EQ(AppliedOf({1, 2, 3}), std::vector<int>{1});
    EXPECT_EQ(Counter(), "001");
    EXPECT_TRUE(FileExists(Target() + "Data001.log"));
    EXPECT_TRUE(FileExists(Target() + "Data002.err"));
    EXPECT_EQ(views_.LogShownWith, std::vector<std::string>{"Error in Update !"});
    EXPECT_EQ(views_.LogHidden, 0);
    EXPECT_FALSE(ProgramStarted(200));
}

// Each case must show exactly the listed boxes, in order, before anything happens. The target tree
// and the counter must be unchanged and the program must not start. Several faults in one call
// give one box each, as the first two cases show.
TEST_F(BatchRun, ChecksShowOneBoxEachInOrderAndChangeNothing) {
    struct Case {
        std::string name;
        std::vector<std::string> params;
        const char* counter;
        std::vector<std::string> boxes;
    };
    const std::string B = kBreak;
    // The paths name the folders of the case at hand, so the table is made for each case.
    const auto table = [&]() -> std::vector<Case> {
        const std::string noProgram = base_ + "tools/none";
        return {
            {"wrong extension, no target",
             {Updates() + "Data001.txt", base_ + "nowhere", Program()},
             nullptr,
             {"The first parameter:" + B + Updates() + "Data001.txt" + B + "is not an .Upd-file.",
              "TargetDir:" + B + base_ + "nowhere/" + B + "does not exist."}},
            {"wrong extension with a mask still reads the counter",
             {Updates() + "Data???.upd.bak", Target(), kCounter},
             "05",
             {"The first parameter:" + B + Updates() + "Data???.upd.bak" + B +
                  "is not an .Upd-file.",
              "RegKeyValue:" + B + "05" + B + "does not contain a three-digit number"}},
            {"four digits",
             {Mask(), Target(), kCounter},
             "0005",
             {"RegKeyValue:" + B + "0005" + B + "does not contain a three-digit number"}},
            {"first file missing",
             {Mask(), Target(), kCounter, Program()},
             nullptr,
             {"The file:" + B + Updates() + "Data001.upd" + B + "doesn't exist (anymore)"}},
            {"no newer file",
             {Mask(), Target(), kCounter, Program()},
             "005",
             {"There is no newer .Upd-file than:" + B + Updates() + "Data005.Upd"}},
            {"no program",
             {Mask(), Target(), kCounter, noProgram},
             "001",
             {"The EXE-file:" + B + noProgram + B + "doesn't exist"}},
            {"no program, single file",
             {Updates() + "Data002.upd", Target(), noProgram},
             nullptr,
             {"The EXE-file:" + B + noProgram + B + "doesn't exist"}},
            {"empty target",
             {Updates() + "Data002.upd", ""},
             nullptr,
             {"TargetDir:" + B + B + "does not exist."}},
        };
    };
    // The number of rows does not depend on base_, so counting them before the first NewCase is
    // enough.
    const std::size_t count = table().size();
    for (std::size_t i = 0; i < count; ++i) {
        // Every case has folders of its own, with Data002.upd and Data003.upd.
        NewCase();
        const Case c = table()[i];
        SCOPED_TRACE(c.name);
        // An absent counter must still read back as "" after the run, meaning nothing wrote to it.
        const std::string counter = c.counter != nullptr ? c.counter : "";
        MakeNumbered({2, 3});
        if (c.counter != nullptr) {
            SetCounter(c.counter);
        }
        const auto before = test::SnapshotTree(Target());
        EXPECT_TRUE(RunBatchUpdate(c.params));
        EXPECT_EQ(views_.Boxes, c.boxes);
        EXPECT_EQ(test::SnapshotTree(Target()), before);
        EXPECT_EQ(Counter(), counter);
        EXPECT_FALSE(ProgramStarted(200));
    }
}

TEST_F(BatchRun, SequenceListProblemsAfterTheChecks) {
    // After Data999 the next name has four digits, which the mask cannot match.
    MakeNumbered({999, 1000});
    SetCounter("999");
    EXPECT_TRUE(RunSequence());
    EXPECT_EQ(views_.Boxes,
              std::vector<std::string>{"Internal error:" + std::string(kBreak) + "Data1000.upd" +
                                       kBreak + "is not in stringlist"});
    EXPECT_FALSE(ProgramStarted(200));

    NewCase();
    MakeNumbered({1000});
    SetCounter("999");
    EXPECT_TRUE(RunSequence());
    EXPECT_EQ(views_.Boxes,
              std::vector<std::string>{"There are no .Upd-files that match the mask:" +
                                       std::string(kBreak) + "Data???.upd"});
}

// A first parameter without "?" names one update file, whose extension may be in any case. The
// target gets its final "/" added, a fourth parameter is ignored, and the program starts whether
// the update succeeds or fails (see the second half).
TEST_F(BatchRun, SingleFileStartsTheProgramWhateverTheOutcome) {
    MakeUpdate("Patch.UpD", 1);
    MakeBrokenUpdate("Broken.upd");
    std::string target = Target();
    target.pop_back();  // the final "/" is added
    EXPECT_TRUE(RunBatchUpdate({Updates() + "Patch.UpD", target, Program(), "ignored"}));
    EXPECT_EQ(views_.Boxes, std::vector<std::string>{});
    EXPECT_TRUE(Applied(1));
    EXPECT_TRUE(FileExists(Target() + "Patch.log"));
    EXPECT_EQ(views_.ProgressCaption, "Updating files in: " + Target());
    EXPECT_TRUE(ProgramStarted());

    NewCase();
    MakeBrokenUpdate("Broken.upd");
    EXPECT_TRUE(RunBatchUpdate({Updates() + "Broken.upd", Target(), Program()}));
    EXPECT_TRUE(UpdateFailed);
    EXPECT_TRUE(FileExists(Target() + "Broken.err"));
    EXPECT_EQ(views_.LogShownWith, std::vector<std::string>{"Error in Update !"});
    EXPECT_TRUE(ProgramStarted());
}

// With fewer than two parameters RunBatchUpdate returns false and does nothing: no auto mode, no
// box.
TEST_F(BatchRun, FewerThanTwoParametersAreNoBatchRun) {
    EXPECT_FALSE(RunBatchUpdate({}));
    EXPECT_FALSE(RunBatchUpdate({Mask()}));
    EXPECT_FALSE(AutoMode);
    EXPECT_TRUE(views_.Boxes.empty());
}

// The counter is stored as an integer rather than a string. The ERegistryException thrown while
// reading it passes out of RunBatchUpdate uncaught, and no update is applied.
TEST_F(BatchRun, RegistryErrorsAreNotCaught) {
    MakeNumbered({1});
    {
        auto key = TRegKey::OpenOrCreate(HKEY_LOCAL_MACHINE, "Software\\Example");
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->SetValue("Level", {TRegDataType::rdInteger, {1, 0, 0, 0}}));
    }
    try {
        RunSequence();
        ADD_FAILURE() << "the run went on";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'Level'");
    }
    EXPECT_FALSE(Applied(1));
}

// A name with no "/" has an empty folder, and a program at the root keeps "/" as its folder.
TEST(ProgramFolder, IsThePathUpToTheLastDelimiter) {
    EXPECT_EQ(ProgramFolder("/opt/tools/setup"), "/opt/tools");
    EXPECT_EQ(ProgramFolder("/setup"), "/");
    EXPECT_EQ(ProgramFolder("tools//setup"), "tools//");
    EXPECT_EQ(ProgramFolder("setup"), "");
}

}  // namespace
}  // namespace upd
