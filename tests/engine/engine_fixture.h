// A target folder, a recording front end and update files made with the writer library, for
// the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/runstate/run_state.h"
#include "builder/update_writer.h"
#include "engine/DoUpdate.h"
#include "tests/support/test_support.h"

namespace upd::test {

// Records what the engine shows.
class RecordingFrontEnd : public TProgressView, public TLogView, public TCursorView {
  public:
    void ShowProgress() override { events.push_back("show progress"); }
    void HideProgress() override { events.push_back("hide progress"); }
    void SetProgressCaption(const std::string& c) override { progressCaption = c; }
    void SetFileName(const std::string& n) override { fileNames.push_back(n); }
    void SetFileBar(int p) override { fileBars.push_back(p); }
    void SetGeneralBar(int p) override { generalBars.push_back(p); }
    // Counts each yield and then runs onYield, so a test can act while a run is still busy, for
    // example by starting a second run.
    void ProcessMessages() override {
        ++yields;
        if (onYield) {
            onYield();
        }
    }
    void SetLogCaption(const std::string& c) override { logCaption = c; }
    void ShowLogModal(const std::string& text) override {
        events.push_back("log shown");
        shownLogs.push_back(text);
        // Keeps the cursor state as it was when the log window appeared, so a test can check that
        // the busy cursor was cleared before the modal window.
        cursorBusyWhenLogShown = busy;
    }
    void HideLog() override { events.push_back("log hidden"); }
    void SetBusyCursor(bool b) override {
        busy = b;
        events.push_back(b ? "busy" : "default cursor");
    }

    // Points all three views of the engine's front end at this recorder; the engine calls into it
    // until TearDown installs an empty front end.
    void Install() {
        TFrontEnd f;
        f.Progress = this;
        f.Log = this;
        f.Cursor = this;
        SetFrontEnd(f);
    }

    // events keeps progress, log and cursor changes in call order; file names and bar values keep
    // one entry per call, and captions keep only the last value.
    std::vector<std::string> events, fileNames, shownLogs;
    std::vector<int> fileBars, generalBars;
    std::string progressCaption, logCaption;
    int yields = 0;
    bool busy = false;
    bool cursorBusyWhenLogShown = false;
    std::function<void()> onYield;
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Run state, ProgressDlg and ChangeLog are shared globals, so they are reset before each
        // test to stop anything carrying over from an earlier one.
        ResetRunState();
        ProgressDlg.Reset();
        ChangeLog.Clear();
        // target keeps its trailing slash because Put, Get and the expected log texts join names
        // to it by plain concatenation.
        target = dir / "target/";
        ASSERT_TRUE(CreateDirFor(target));
        SetTargetDir(target);
        front.Install();
    }
    // Swaps in an empty front end so the engine does not keep pointers to this fixture's recorder
    // once the fixture is destroyed.
    void TearDown() override { SetFrontEnd(TFrontEnd{}); }

    static bool CreateDirFor(const std::string& path);

    // Writes an update file (outside the target folder) and gives its path.
    std::string MakeUpdate(const std::vector<TPayloadEntry>& entries, bool allOrNothing = false,
                           const std::string& name = "test.upd") {
        TUpdateFileOptions options;
        // Every update goes from "1.0" to "2.0"; these are the versions that the run's refusal and
        // success messages name.
        options.OldVersion = "1.0";
        options.NewVersion = "2.0";
        options.AllOrNothing = allOrNothing ? 1 : 0;
        // The update file lives in dir beside the target folder, not inside it, so it never
        // appears in tree snapshots of the target.
        const std::string path = dir / name;
        SaveFile(path, MakeUpdateFile(options, SerializePayload(entries)));
        return path;
    }

    // Runs the update and gives the change log's text.
    std::string Run(const std::string& updateFile) {
        RunUpdate(updateFile);
        return ChangeLog.Text();
    }

    void Put(const std::string& name, const std::string& content) {
        WriteFile(target + name, content);
    }
    std::string Get(const std::string& name) {
        const Bytes b = ReadFile(target + name);
        return std::string(b.begin(), b.end());
    }
    // Upd*.TMP files left anywhere below the target folder.
    std::vector<std::string> TempFilesLeft();

    TempDir dir;
    std::string target;
    RecordingFrontEnd front;
};

inline TByteSpan Span(const std::string& s) {
    // Views the string's bytes without copying them, so the string must outlive the span.
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace upd::test
