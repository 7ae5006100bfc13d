// Shows one window of the desktop program with sample contents, for screenshots and for a look
// at a window without running an update:
//   update-gallery main|about|progress|log [SECONDS]
// The window stays up for SECONDS (default 30), then the program ends. Once it is on screen its
// native window id is printed ("0x..."), for a screenshot tool.
#include <QTimer>
#include <cstdio>
#include <string>

#include "engine/progress.h"
#include "ui/About.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    upd::ui::TApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString which = args.size() > 1 ? args[1] : QString();
    const int seconds = args.size() > 2 ? args[2].toInt() : 30;
    upd::ui::CreateForms();

    QWidget* window = nullptr;
    if (which == "main") {
        upd::ui::UpdateForm->ChangesFile->setText("demo.upd");
        window = upd::ui::UpdateForm;
    } else if (which == "about") {
        upd::ui::AboutBox = new upd::ui::TAboutBox(upd::ui::UpdateForm);
        window = upd::ui::AboutBox;
    } else if (which == "progress") {
        upd::ProgressDlg.SetTotal(1000);
        upd::ProgressDlg.SetFileName("/opt/app/old/bin/viewer.dat");
        upd::ProgressDlg.SetCompleted(600);
        upd::DiffProgress(45, 100);
        window = upd::ui::ProgressDlg;
    } else if (which == "log") {
        upd::ui::UpdLogForm->LogMessage->setPlainText(
            "Updated file to version \"1.1\":\n   /opt/app/old/bin/viewer.dat\n\n"
            "Added new file:\n   /opt/app/old/docs/changes.txt\n\n"
            "Deleted obsolete file:\n   /opt/app/old/docs/readme-1.0.txt\n");
        window = upd::ui::UpdLogForm;
    } else {
        std::fprintf(stderr, "usage: update-gallery main|about|progress|log [SECONDS]\n");
        return 2;
    }
    window->show();
    QTimer::singleShot(500, window, [window] {
        std::printf("0x%llx\n", static_cast<unsigned long long>(window->winId()));
        std::fflush(stdout);
    });
    QTimer::singleShot(seconds * 1000, &app, [] { QCoreApplication::exit(0); });
    const int exitCode = QApplication::exec();
    delete upd::ui::AboutBox;
    upd::ui::DestroyForms();
    return exitCode;
}
