// What the engine needs from whatever shows it: the progress dialog, the log window and the
// busy cursor. The Qt windows implement these in ui/, update-cli in cli/, the tests with
// recorders. The engine never includes Qt.
#pragma once

#include <string>

namespace upd {

// The progress dialog's view: two bars (whole percentages, shown clamped to 0..100), the file
// label and the caption. The dialog's state and its percentage rules live in TProgressState.
class TProgressView {
  public:
    virtual ~TProgressView() = default;
    virtual void ShowProgress() = 0;  // modeless
    virtual void HideProgress() = 0;
    virtual void SetProgressCaption(const std::string& caption) = 0;
    virtual void SetFileName(const std::string& fullName) = 0;
    virtual void SetFileBar(int percent) = 0;
    virtual void SetGeneralBar(int percent) = 0;
    // Lets the platform handle every pending message, so windows repaint during a run.
    virtual void ProcessMessages() = 0;
};

// The log window: shows the change log.
class TLogView {
  public:
    virtual ~TLogView() = default;
    virtual void SetLogCaption(const std::string& caption) = 0;
    // Shows the window modally with the change log's text and returns when the user closes it.
    virtual void ShowLogModal(const std::string& text) = 0;
    virtual void HideLog() = 0;
};

// The mouse cursor during a run: busy (hourglass) or the default one.
class TCursorView {
  public:
    virtual ~TCursorView() = default;
    virtual void SetBusyCursor(bool busy) = 0;
};

// A modal error box with the caption "Error" and the single button "OK" (batch mode's
// command-line problems). Returns when the user has closed it.
class TErrorBoxView {
  public:
    virtual ~TErrorBoxView() = default;
    virtual void ShowErrorBox(const std::string& message) = 0;
};

// The views in use. Any of them may be null: nothing is shown then. Set by the process entry
// (or a test) before the first run; not owned.
struct TFrontEnd {
    TProgressView* Progress = nullptr;
    TLogView* Log = nullptr;
    TCursorView* Cursor = nullptr;
    TErrorBoxView* ErrorBox = nullptr;
};

void SetFrontEnd(const TFrontEnd& frontEnd);
const TFrontEnd& FrontEnd();

}  // namespace upd
