// update-cli batch: batch mode without windows. Error boxes and the log window of a failed
// run are written to standard error; the exit code tells whether every check passed and every
// update run went through.
#include <cstdio>

#include "app/runstate/run_state.h"
#include "batch/AutoUpdate.h"
#include "cli/command.h"
#include "engine/front_end.h"

namespace upd::cli {
namespace {

// Batch messages break their lines with LF CR, the change log with CR LF; a terminal wants LF.
std::string TerminalText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') {
            out += c;
        }
    }
    return out;
}

class TStderrErrorBox : public TErrorBoxView {
  public:
    void ShowErrorBox(const std::string& message) override {
        std::fprintf(stderr, "Error: %s\n", TerminalText(message).c_str());
        ++Shown;
    }
    int Shown = 0;
};

class TStderrLog : public TLogView {
  public:
    void SetLogCaption(const std::string& caption) override { caption_ = caption; }
    void ShowLogModal(const std::string& text) override {
        std::fprintf(stderr, "%s\n%s", caption_.c_str(), TerminalText(text).c_str());
    }
    void HideLog() override {}

  private:
    std::string caption_;
};

int RunBatch(const std::vector<std::string>& args) {
    TStderrErrorBox errorBox;
    TStderrLog log;
    TFrontEnd frontEnd = FrontEnd();
    frontEnd.ErrorBox = &errorBox;
    frontEnd.Log = &log;
    SetFrontEnd(frontEnd);
    if (!RunBatchUpdate(args)) {
        return UsageError("batch takes at least an update file (or mask) and a target folder");
    }
    return errorBox.Shown == 0 && !UpdateFailed ? 0 : 1;
}

const bool registered = RegisterCommand(
    {"batch", "PARAM1 PARAM2 [PARAM3 [PARAM4]]",
     "batch mode: applies FILE.upd, or the numbered files of a mask such as 'dir/Data???.upd'\n"
     "      newer than the counter value, to a target folder, then starts a follow-on program:\n"
     "        batch FILE.upd TARGET [PROGRAM]\n"
     "        batch 'DIR/NAME???.upd' TARGET 'Software\\Example\\Level' [PROGRAM]\n"
     "      exit code 0 when every check passed and every update went through",
     40, RunBatch});

}  // namespace
}  // namespace upd::cli
