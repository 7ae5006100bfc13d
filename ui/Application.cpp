/*
 * Builds the process's three windows, hands them to the engine as its views, and decides between
 * batch mode and the main window. It also catches exceptions that escape event handlers.
 * CreateForms must run before RunProcess, because RunProcess uses UpdateForm. DestroyForms clears
 * the engine's views before deleting the windows those views point to.
 */
#include "ui/Application.h"

#include <QCursor>
#include <QFile>

#include "app/runstate/run_state.h"
#include "batch/AutoUpdate.h"
#include "engine/front_end.h"
#include "ui/modal.h"

namespace upd::ui {

TUpdateForm* UpdateForm = nullptr;
TUpdLogForm* UpdLogForm = nullptr;
TProgressDlg* ProgressDlg = nullptr;

namespace {

// The busy cursor of a run. Going back means the default cursor, not whatever was set before.
class TScreenCursor : public TCursorView {
  public:
    // Setting the busy cursor replaces any override cursor already in place, so it never stacks a
    // second one.
    void SetBusyCursor(bool busy) override {
        if (busy) {
            if (QApplication::overrideCursor() == nullptr) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
            } else {
                QApplication::changeOverrideCursor(Qt::WaitCursor);
            }
            return;
        }
        // Qt stacks override cursors and each restore pops only one, so the loop pops every level.
        while (QApplication::overrideCursor() != nullptr) {
            QApplication::restoreOverrideCursor();
        }
    }
};

class TErrorBox : public TErrorBoxView {
  public:
    void ShowErrorBox(const std::string& message) override { ui::ShowErrorBox(message); }
};

TScreenCursor screenCursor;
TErrorBox errorBox;

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Only std::exception-derived errors are caught; the error is shown and the event counts as not
// handled.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
}

void CreateForms() {
    QApplication::setApplicationName(QStringLiteral("Update"));
    UpdateForm = new TUpdateForm;
    UpdLogForm = new TUpdLogForm;
    ProgressDlg = new TProgressDlg;
    // The views are the global windows and the file-scope cursor and error box, all of which
    // outlive this call.
    TFrontEnd frontEnd;
    frontEnd.Progress = ProgressDlg;
    frontEnd.Log = UpdLogForm;
    frontEnd.Cursor = &screenCursor;
    frontEnd.ErrorBox = &errorBox;
    SetFrontEnd(frontEnd);
}

void DestroyForms() {
    SetFrontEnd(TFrontEnd{});
    delete ProgressDlg;
    delete UpdLogForm;
    delete UpdateForm;
    ProgressDlg = nullptr;
    UpdLogForm = nullptr;
    UpdateForm = nullptr;
}

int RunProcess(const std::vector<std::string>& params) {
    // When batch mode handled the run, the exit code comes from ExitCodeAfterRun and the event
    // loop never starts.
    if (RunBatchUpdate(params)) {
        return ExitCodeAfterRun;
    }
    UpdateForm->SetCommandLine(params);
    UpdateForm->show();
    return QApplication::exec();
}

std::vector<std::string> CommandLineParams(const QStringList& arguments) {
    std::vector<std::string> params;
    // Starting at 1 skips the program's name, so {"upd", "a.upd"} gives {"a.upd"}.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        params.push_back(QFile::encodeName(arguments[i]).toStdString());
    }
    return params;
}

}  // namespace upd::ui
