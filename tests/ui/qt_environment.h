// The one QApplication of the ui tests (offscreen unless QT_QPA_PLATFORM says otherwise), and
// helpers for driving the windows.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

namespace upd::ui::uitest {

// Every modal dialog answered while it lives: each is recorded (object name, title, the text of
// a message box) and answered by the given function, or accepted when there is none.
class TModalRecorder {
  public:
    struct TShown {
        QString ObjectName;
        QString Title;
        QString Text;
    };
    explicit TModalRecorder(std::function<int(QDialog&)> answer = {});
    ~TModalRecorder();
    const std::vector<TShown>& Shown() const { return shown_; }

  private:
    std::vector<TShown> shown_;
};

// Runs the event loop until done() holds or about timeoutMs passed; gives done().
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace upd::ui::uitest
