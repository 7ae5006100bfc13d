// update-cli batch: batch mode without windows, through the terminal front end (error boxes on
// standard error, the log of a failed run on standard output). The exit code tells whether
// every check passed and every update run went through.
#include "app/runstate/run_state.h"
#include "batch/AutoUpdate.h"
#include "cli/command.h"
#include "cli/terminal_front_end.h"

namespace upd::cli {
namespace {

// Passes every box on to the terminal and counts them.
class TCountingErrorBox : public TErrorBoxView {
  public:
    explicit TCountingErrorBox(TErrorBoxView& shown) : shown_(shown) {}
    void ShowErrorBox(const std::string& message) override {
        ++Count;
        shown_.ShowErrorBox(message);
    }
    int Count = 0;

  private:
    TErrorBoxView& shown_;
};

int RunBatch(const std::vector<std::string>& args) {
    TTerminalFrontEnd terminal;
    terminal.Install();
    TCountingErrorBox errorBox(terminal);
    TFrontEnd frontEnd = FrontEnd();
    frontEnd.ErrorBox = &errorBox;
    SetFrontEnd(frontEnd);
    if (!RunBatchUpdate(args)) {
        return UsageError("batch takes at least an update file (or mask) and a target folder");
    }
    return errorBox.Count == 0 && !UpdateFailed ? 0 : 1;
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
