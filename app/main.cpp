// The desktop program: the application titled "Update", its three windows, then batch mode or
// the main window with the event loop.
#include <exception>

#include "ui/Application.h"
#include "ui/modal.h"

int main(int argc, char** argv) {
    upd::ui::TApplication app(argc, argv);
    upd::ui::CreateForms();
    int exitCode = 1;
    try {
        exitCode = upd::ui::RunProcess(upd::ui::CommandLineParams(app.arguments()));
    } catch (const std::exception& e) {
        // An error out of batch mode ends the process once it has been reported.
        upd::ui::ShowException(e);
    }
    upd::ui::DestroyForms();
    return exitCode;
}
