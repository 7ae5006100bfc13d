#include "ui/modal.h"

#include <QFile>
#include <QMessageBox>
#include <utility>

namespace upd::ui {
namespace {

TModalHook& Hook() {
    static TModalHook hook;
    return hook;
}

// Batch mode joins its lines with LF CR; a label shows a lone CR as a stray glyph or a second
// break, so every break becomes one LF on screen.
QString ScreenText(const std::string& message) {
    QString text = QString::fromStdString(message);
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void ShowBox(const QString& caption, const std::string& message) {
    QMessageBox box(QMessageBox::Critical, caption, ScreenText(message), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    ExecModal(box);
}

}  // namespace

void SetModalHook(TModalHook hook) {
    Hook() = std::move(hook);
}

int ExecModal(QDialog& dialog) {
    if (!Hook()) {
        return dialog.exec();
    }
    // Shown as exec() would show it, so the hook sees (and may click) the real window.
    dialog.setModal(true);
    dialog.show();
    const int result = Hook()(dialog);
    if (!dialog.isVisible()) {
        return dialog.result();  // the hook pressed one of the dialog's own buttons
    }
    dialog.done(result);
    return result;
}

void ShowErrorBox(const std::string& message) {
    ShowBox(QStringLiteral("Error"), message);
}

void ShowException(const std::exception& error) {
    ShowBox(QStringLiteral("Error"), error.what());
}

QString FromNative(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string ToNative(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace upd::ui
