// The progress dialog: the window of the engine's progress state (engine/progress.h). It names
// the file in hand and shows two gauges, the file's rebuild and the whole update file. It has
// no buttons: a run cannot be cancelled. Its setters yield to the event loop, which keeps every
// window painted during a run.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>

#include "engine/front_end.h"
#include "ui/Gauge.h"

namespace upd::ui {

class TProgressDlg : public QDialog, public TProgressView {
    Q_OBJECT
  public:
    explicit TProgressDlg(QWidget* parent = nullptr);

    QFrame* Bevel1;
    TGauge* ProgressBar;
    QLabel* Label1;
    QLabel* FileNameLabel;
    QLabel* Label2;
    TGauge* GeneralProgressBar;

    // TProgressView
    void ShowProgress() override;
    void HideProgress() override;
    void SetProgressCaption(const std::string& caption) override;
    void SetFileName(const std::string& fullName) override;
    void SetFileBar(int percent) override;
    void SetGeneralBar(int percent) override;
    void ProcessMessages() override;

  protected:
    void showEvent(QShowEvent* event) override;
    // Neither Escape nor the title bar's close box ends a run.
    void reject() override {}
};

}  // namespace upd::ui
