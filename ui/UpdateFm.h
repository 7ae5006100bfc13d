// The main window: the user picks the target folder in the directory tree and the update file
// in the edit (typed, or chosen with Browse...), and presses Update. Started with one parameter
// it applies that update file to the current directory as soon as it is shown, then ends the
// program.
//
// Only one run may be in progress in a process. While one is (the run yields to the event loop,
// so the buttons still work), Update and Browse... do nothing and Close waits: the window closes
// once the run has finished or rolled back.
#pragma once

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/DirectoryListBox.h"

namespace upd::ui {

// The settings of the open dialog that outlive one use of it, as the main window keeps them.
struct TOpenDialogSettings {
    QString DefaultExt = QStringLiteral("Upd");
    QString Filter = QStringLiteral("Update files (*.Upd)");
    QString Title = QStringLiteral("Select file containing changes");
    QString InitialDir;
    // The file the dialog proposes; after a choice, the full path chosen.
    QString FileName;
};

class TUpdateForm : public QWidget {
    Q_OBJECT
  public:
    explicit TUpdateForm(QWidget* parent = nullptr);

    QPushButton* GoBtn;
    QPushButton* CancelBtn;
    TOpenDialogSettings OpenDialog;
    QGroupBox* GroupBox1;
    QLabel* TargetFile;
    TDirectoryListBox* TargetDirectoryListBox;
    TDriveComboBox* DriveComboBox1;
    QGroupBox* GroupBox2;
    QLineEdit* ChangesFile;
    QPushButton* BrowseChangesFile;
    QPushButton* AboutBtn;

    // The command-line parameters without the program's name; the first one, when there is
    // one, is applied at once when the window is first shown.
    void SetCommandLine(std::vector<std::string> params) { params_ = std::move(params); }
    // The program's own file, whose folder the open dialog starts in while the edit is empty.
    void SetExeName(const QString& exeName) { exeName_ = exeName; }

    bool RunInProgress() const { return running_; }

    void BrowseChangesFileClick();
    void AboutBtnClick();
    void GoBtnClick();
    void CancelBtnClick();
    void FormShow();
    void ChangesFileChange();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Run(const std::string& updateFileName);
    void Terminate();

    std::vector<std::string> params_;
    QString exeName_;
    bool shown_ = false;
    bool running_ = false;
    bool closePending_ = false;
};

// Everything in front of the last "/": the folder part of a path as the open dialog takes it,
// the root "/" kept whole; "" for a bare name.
QString DialogDirOf(const QString& path);
// Everything behind the last "/".
QString DialogNameOf(const QString& path);
// The extension of a path: from its last dot to the end when that dot lies in the name part,
// otherwise "".
QString ExtensionOf(const QString& path);

}  // namespace upd::ui
