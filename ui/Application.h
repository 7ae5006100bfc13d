// The process entry's pieces: the application object, the three long-lived windows and the
// choice between batch mode and the main window. app/main.cpp strings them together; the tests
// drive them one by one.
#pragma once

#include <QApplication>
#include <string>
#include <vector>

#include "ui/LogForm.h"
#include "ui/Progress.h"
#include "ui/UpdateFm.h"

namespace upd::ui {

// Reports an error that escaped a window's handler in an error box and goes on with the loop.
// The handlers guard themselves (Guarded); this is the net behind them.
class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The three windows, created once and kept until the process ends.
extern TUpdateForm* UpdateForm;
extern TUpdLogForm* UpdLogForm;
extern TProgressDlg* ProgressDlg;

// Sets the application's title and creates the windows hidden, in the order main window, log
// window, progress dialog; hands the progress dialog, the log window, the busy cursor and the
// error box to the engine.
void CreateForms();
// Takes the views back from the engine and destroys the windows.
void DestroyForms();

// Batch mode when the command line asks for it (params: the parameters without the program's
// name), otherwise the main window and the event loop. Gives the process's exit code.
int RunProcess(const std::vector<std::string>& params);

// The command-line parameters of the process in the platform's own encoding.
std::vector<std::string> CommandLineParams(const QStringList& arguments);

}  // namespace upd::ui
