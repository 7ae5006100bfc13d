/*
 * Creates the single QApplication for the whole test run as a gtest global environment, and
 * implements the modal recorder and the event pumping helper.
 */
#include "tests/ui/qt_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>

#include "ui/modal.h"

namespace upd::ui::uitest {
namespace {

class TQtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The platform is fixed when QApplication is built, so it has to be set first; a value
        // already in the environment wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = new QApplication(argc_, argv_);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    // QApplication keeps references to argc and argv, so they live as members for its whole
    // lifetime.
    int argc_ = 1;
    char name_[16] = "ui_tests";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

TModalRecorder::TModalRecorder(std::function<int(QDialog&)> answer) {
    SetModalHook([this, answer = std::move(answer)](QDialog& dialog) {
        TShown shown{dialog.objectName(), dialog.windowTitle(), {}};
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            shown.Text = box->text();
        }
        shown_.push_back(shown);
        return answer ? answer(dialog) : int{QDialog::Accepted};
    });
}

TModalRecorder::~TModalRecorder() {
    // Clears the hook so that no later dialog calls into this destroyed recorder.
    SetModalHook({});
}

bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    // Checked once more, so a condition met during the last pass still counts.
    return done();
}

}  // namespace upd::ui::uitest
