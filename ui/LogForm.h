// The log window: shows the change log in its memo LogMessage, modally, at the end of a run.
// The memo wraps its lines at its width and can be edited; OK (the default button) or the title
// bar's close box only hides the window.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "engine/front_end.h"

namespace upd::ui {

class TUpdLogForm : public QDialog, public TLogView {
    Q_OBJECT
  public:
    explicit TUpdLogForm(QWidget* parent = nullptr);

    QPushButton* OKBtn;
    QPlainTextEdit* LogMessage;
    QLabel* Label1;

    // TLogView
    void SetLogCaption(const std::string& caption) override;
    void ShowLogModal(const std::string& text) override;
    void HideLog() override;

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace upd::ui
