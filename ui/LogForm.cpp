/*
 * Builds the log dialog from fixed design coordinates through TDesign, with the memo between a
 * caption label and an OK button. The engine uses it only through TLogView. It sets the caption,
 * then calls ShowLogModal, which fills the memo and blocks in ExecModal until OK or the close box
 * ends the dialog. HideLog hides it without waiting. Each showing centres the window and puts the
 * focus on OK.
 */
#include "ui/LogForm.h"

#include <QStyle>

#include "ui/layout.h"
#include "ui/modal.h"

namespace upd::ui {

TUpdLogForm::TUpdLogForm(QWidget* parent)
    : QDialog(parent),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      LogMessage(new QPlainTextEdit(this)),
      Label1(new QLabel(QStringLiteral("Log of changes:"), this)) {
    setObjectName(QStringLiteral("UpdLogForm"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    LogMessage->setObjectName(QStringLiteral("LogMessage"));
    Label1->setObjectName(QStringLiteral("Label1"));

    setWindowTitle(QStringLiteral("Update Completed"));
    setFont(FormFont(true));  // every control takes it over, the memo included
    const TDesign design(96);
    design.FixForm(this, 521, 214);
    design.Move(Label1, 16, 16);
    Label1->adjustSize();
    design.Place(LogMessage, 16, 32, 489, 129);
    // Long lines wrap at the memo's width, and both scroll bars stay visible even when there is
    // nothing to scroll.
    LogMessage->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    LogMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    design.Place(OKBtn, 208, 180, 77, 27);
    OKBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    // Accepting ends the modal loop that ExecModal runs.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(OKBtn, LogMessage);
}

void TUpdLogForm::SetLogCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void TUpdLogForm::ShowLogModal(const std::string& text) {
    // The change log breaks its lines with CR LF; the memo keeps one LF per break.
    QString shown = QString::fromStdString(text);
    // For example, "a\r\nb" becomes "a\nb".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    LogMessage->setPlainText(shown);
    ExecModal(*this);
}

void TUpdLogForm::HideLog() {
    hide();
}

void TUpdLogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window is centred on every showing, not only the first.
    CenterOnScreen(this);
    OKBtn->setFocus();
}

}  // namespace upd::ui

#include "moc_LogForm.cpp"
