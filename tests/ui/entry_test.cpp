/*
 * Tests RunProcess, the process entry that runs once the forms exist. One parameter applies an
 * update file through the main window and its log. A corrupt payload ends with exit code 1.
 * Several parameters switch to batch mode, which reports each refusal or failure in a box instead
 * of showing the main window. Each test works in a scratch folder that is the current directory,
 * with the run state and FollowOnProgram cleared around it, and a modal recorder answers every
 * dialog so nothing waits for a user.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "app/runstate/run_state.h"
#include "batch/AutoUpdate.h"
#include "builder/update_writer.h"
#include "platform/files.h"
#include "tests/support/test_support.h"
#include "tests/ui/qt_environment.h"
#include "ui/Application.h"

namespace upd::ui {
namespace {

// The process entry after the windows exist: batch mode or the main window.
class ProcessEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved so that TearDown can put back the directory the rest of the test binary runs in.
        savedDir_ = GetCurrentDir();
        ASSERT_TRUE(SetCurrentDir(dir.Path()));
        ResetRunState();          // TargetDir: the current directory, as at process start
        FollowOnProgram.clear();  // one batch run per process: nothing left from another test
        CreateForms();
    }
    void TearDown() override {
        // The forms go first, while the scratch folder is still current; the state reset
        // afterwards leaves no TargetDir, AutoMode or UpdateFailed behind for the next test.
        DestroyForms();
        SetCurrentDir(savedDir_);
        ResetRunState();
        FollowOnProgram.clear();
    }
    // RunProcess with a watchdog, so that a loop that never ends fails instead of hanging.
    int Run(const std::vector<std::string>& params) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // exit only ends an event loop that is running, so this takes effect while RunProcess
        // spins one; 99 is a code no test expects, so a hang shows up as a failed check.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(20000);
        return RunProcess(params);
    }

    test::TempDir dir;

  private:
    std::string savedDir_;
};

TEST_F(ProcessEntry, OneParameterAppliesAtOnceAndEnds) {
    const auto payload = SerializePayload({AddEntry("hello.txt", test::ToBytes("hi"), 0x5A8B6000)});
    SaveFile(dir / "patch.upd", MakeUpdateFile({}, payload));

    bool mainWindowShown = false;
    // Records whether the main window was already up when the log window opened over it.
    uitest::TModalRecorder modal([&](QDialog&) {
        mainWindowShown = UpdateForm->isVisible();
        return int{QDialog::Accepted};
    });
    EXPECT_EQ(Run({"patch.upd"}), 0) << "the program ends after the log window";
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].ObjectName, "UpdLogForm");
    EXPECT_TRUE(mainWindowShown);
    // The relative update file name resolves against the current directory, and TargetDir keeps
    // the trailing slash of the scratch path.
    EXPECT_EQ(TargetDir, dir.Path());
    EXPECT_EQ(test::ReadFile(dir / "hello.txt"), test::ToBytes("hi"));
    // A single parameter is not batch mode.
    EXPECT_FALSE(AutoMode);
}

// A payload whose Huffman tables are corrupt: the run is reported, then the program ends with
// exit code 1, whichever way it was started.
TEST_F(ProcessEntry, CorruptPayloadEndsWithExitCode1AfterTheLog) {
    std::vector<std::uint8_t> file = MakeUpdateFile({}, {});
    // Keeps only the header, then appends a payload whose content is corrupt.
    file.resize(kHeaderSize);
    const std::vector<std::uint8_t> payload = {10, 0, 0, 0, 0x00, 0x01, 0x09, 0x00};
    file.insert(file.end(), payload.begin(), payload.end());
    const std::uint32_t crc = CalcCrc32(payload.data(), payload.size());
    // The payload's CRC-32 goes low byte first into header bytes 80 to 83, so the file passes its
    // checksum and fails only when the payload is decoded.
    for (int i = 0; i < 4; ++i) {
        file[80 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    SaveFile(dir / "bad.upd", file);
    uitest::TModalRecorder modal([](QDialog&) { return int{QDialog::Accepted}; });
    EXPECT_EQ(Run({"bad.upd"}), 1);
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].ObjectName, "UpdLogForm");
    EXPECT_TRUE(UpdateFailed);
}

TEST_F(ProcessEntry, BatchModeReportsEveryRefusalInOrder) {
    uitest::TModalRecorder modal;
    // Three parameters: an update file, a target folder and an EXE file. Each is checked, and each
    // refusal gets its own Error box in this order, while the run still returns 0.
    EXPECT_EQ(Run({"setup.txt", dir / "missing", "/no/such/program"}), 0);
    EXPECT_FALSE(UpdateForm->isVisible());
    EXPECT_TRUE(AutoMode);
    // The target folder appears in its message with a slash appended.
    const QString missing = QString::fromStdString(dir / "missing/");
    const std::vector<QString> expected = {
        "The first parameter:\nsetup.txt\nis not an .Upd-file.",
        "TargetDir:\n" + missing + "\ndoes not exist.",
        "The EXE-file:\n/no/such/program\ndoesn't exist",
    };
    ASSERT_EQ(modal.Shown().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(modal.Shown()[i].Title, "Error");
        EXPECT_EQ(modal.Shown()[i].Text, expected[i]);
    }
}

TEST_F(ProcessEntry, BatchRunThatFailsShowsTheLogAsAnError) {
    ASSERT_TRUE(CreateDir(dir / "app"));
    uitest::TModalRecorder modal;
    // The update file is absent but the target folder exists, so the run starts and fails; the log
    // is shown under the error caption and absent.err is left in the target folder.
    EXPECT_EQ(Run({dir / "absent.upd", dir / "app"}), 0);
    EXPECT_FALSE(UpdateForm->isVisible());
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].ObjectName, "UpdLogForm");
    EXPECT_EQ(modal.Shown()[0].Title, "Error in Update !");
    EXPECT_TRUE(FileExists(dir / "app/absent.err"));
}

}  // namespace
}  // namespace upd::ui
