// Modal dialogs and the error box. Every modal window of the program is run through ExecModal,
// so that a test can answer it (SetModalHook) instead of a user.
#pragma once

#include <QDialog>
#include <QString>
#include <exception>
#include <functional>
#include <string>

namespace upd::ui {

// Answers one modal dialog in place of its own event loop: gets the dialog already shown and
// gives the dialog's result (QDialog::Accepted, QMessageBox::Ok, ...).
using TModalHook = std::function<int(QDialog&)>;

// Installs a hook for every modal dialog to come; an empty hook restores the normal exec().
void SetModalHook(TModalHook hook);

// Shows the dialog modally and returns its result, through the hook when one is installed.
int ExecModal(QDialog& dialog);

// The modal error box with the caption "Error" and the single button "OK". The message's line
// breaks may be LF CR, LF or CR LF.
void ShowErrorBox(const std::string& message);

// The message loop's report of an error that escaped a window's handler: an error box, after
// which the loop goes on.
void ShowException(const std::exception& error);

// Runs a window's handler so that an error escaping it ends in ShowException instead of
// unwinding through Qt's event delivery.
template <typename Handler>
void Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

// The platform's path text for a native path and back.
QString FromNative(const std::string& path);
std::string ToNative(const QString& path);

}  // namespace upd::ui
