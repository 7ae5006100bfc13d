// update-cli's front end: a progress bar on standard error when it is a terminal, the change
// log on standard output, error boxes on standard error.
#pragma once

#include <string>

#include "engine/front_end.h"

namespace upd::cli {

class TTerminalFrontEnd final : public TProgressView, public TLogView, public TErrorBoxView {
  public:
    TTerminalFrontEnd();
    // Installs this front end for the engine (progress, log, error boxes; no cursor).
    void Install();

    void ShowProgress() override;
    void HideProgress() override;
    void SetProgressCaption(const std::string&) override {}
    void SetFileName(const std::string& fullName) override;
    void SetFileBar(int percent) override;
    void SetGeneralBar(int percent) override;
    void ProcessMessages() override;

    void SetLogCaption(const std::string& caption) override { caption_ = caption; }
    void ShowLogModal(const std::string& text) override;
    void HideLog() override {}

    void ShowErrorBox(const std::string& message) override;

  private:
    void Draw();
    bool terminal_;
    bool shown_ = false;
    int fileBar_ = 0;
    int generalBar_ = 0;
    int drawnFile_ = -1;
    int drawnGeneral_ = -1;
    std::string fileName_;
    std::string caption_;
};

}  // namespace upd::cli
