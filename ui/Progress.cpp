/*
 * Builds the progress dialog from fixed design coordinates: a sunken box holding the file caption,
 * the file name, the per-file gauge and the overall gauge. The engine drives it through
 * TProgressView. It shows the dialog, sets the caption, file name and both bars as it works, calls
 * ProcessMessages to let pending events run, and hides the dialog at the end. Because events run
 * during a run, clicks on the main window arrive while it is busy, and that window checks for
 * this.
 */
#include "ui/Progress.h"

#include <QCoreApplication>

#include "ui/layout.h"
#include "ui/modal.h"

namespace upd::ui {

TProgressDlg::TProgressDlg(QWidget* parent)
    : QDialog(parent),
      Bevel1(new QFrame(this)),
      ProgressBar(new TGauge(this)),
      Label1(new QLabel(QStringLiteral("Processing file"), this)),
      FileNameLabel(new QLabel(this)),
      Label2(new QLabel(QStringLiteral("All files"), this)),
      GeneralProgressBar(new TGauge(this)) {
    setObjectName(QStringLiteral("ProgressDlg"));
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    Label1->setObjectName(QStringLiteral("Label1"));
    FileNameLabel->setObjectName(QStringLiteral("FileNameLabel"));
    Label2->setObjectName(QStringLiteral("Label2"));
    GeneralProgressBar->setObjectName(QStringLiteral("GeneralProgressBar"));

    setWindowTitle(QStringLiteral("Update Progress"));
    setFont(FormFont());
    const TDesign design(96);
    design.FixForm(this, 394, 180);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    design.Place(Bevel1, 8, 8, 377, 161);
    design.Move(Label1, 24, 24);
    design.Move(FileNameLabel, 40, 40);
    design.Place(ProgressBar, 32, 64, 329, 25);
    design.Move(Label2, 24, 108);
    design.Place(GeneralProgressBar, 32, 128, 329, 25);
    Label1->adjustSize();
    Label2->adjustSize();
    FileNameLabel->adjustSize();
}

void TProgressDlg::ShowProgress() {
    show();
    // raise brings the dialog above the main window when it opens.
    raise();
}

void TProgressDlg::HideProgress() {
    hide();
}

void TProgressDlg::SetProgressCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void TProgressDlg::SetFileName(const std::string& fullName) {
    FileNameLabel->setText(QString::fromStdString(fullName));
    // The label grows to fit the name; it is not shortened.
    FileNameLabel->adjustSize();
}

void TProgressDlg::SetFileBar(int percent) {
    // The gauge clamps the value to 0..100 and repaints only when the value changes.
    ProgressBar->SetProgress(percent);
}

void TProgressDlg::SetGeneralBar(int percent) {
    GeneralProgressBar->SetProgress(percent);
}

void TProgressDlg::ProcessMessages() {
    // Pending paint and input events are handled inside the engine's work, before it continues.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnScreen(this);
}

}  // namespace upd::ui

#include "moc_Progress.cpp"
