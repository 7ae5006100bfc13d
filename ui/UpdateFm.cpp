/*
 * The main window, where the user chooses a target folder with the tree and drive box and an
 * update file with the line edit or the Browse dialog. Go is enabled only while the file name ends
 * in the dialog's default extension, in any letter case. Run marks the window busy for the whole
 * update; events still arrive during it, so Go and Browse beep instead of acting, and a close
 * request is held until the run ends. Command-line parameters are stored before the first showing.
 * That showing starts a zero-delay timer that runs the first parameter and then ends the event
 * loop with ExitCodeAfterRun.
 */
#include "ui/UpdateFm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStyle>
#include <QTimer>

#include "app/runstate/run_state.h"
#include "engine/DoUpdate.h"
#include "platform/files.h"
#include "ui/About.h"
#include "ui/layout.h"
#include "ui/modal.h"

namespace upd::ui {

// "/a/b.upd" gives "/a", "/b.upd" gives "/", "//x" gives "//", and "b.upd", which has no "/",
// gives an empty string.
QString DialogDirOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return {};
    }
    // The root, or a second "/" right behind another, stays.
    if (slash == 0 || path[slash - 1] == QLatin1Char('/')) {
        return path.left(slash + 1);
    }
    return path.left(slash);
}

QString DialogNameOf(const QString& path) {
    // With no "/", lastIndexOf gives -1 and the whole path is returned; "/a/b.upd" gives "b.upd".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtensionOf(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last "/" belongs to a folder: "/a.d/file" gives an empty string, and
    // "x.UPD" gives ".UPD".
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/'))) {
        return {};
    }
    return path.mid(dot);
}

TUpdateForm::TUpdateForm(QWidget* parent)
    : QWidget(parent),
      GoBtn(new QPushButton(QStringLiteral("Update"), this)),
      CancelBtn(new QPushButton(QStringLiteral("&Close"), this)),
      GroupBox1(new QGroupBox(QStringLiteral("Update the file(s) in directory:  "), this)),
      TargetFile(new QLabel(GroupBox1)),
      TargetDirectoryListBox(new TDirectoryListBox(GroupBox1)),
      DriveComboBox1(new TDriveComboBox(GroupBox1)),
      GroupBox2(
          new QGroupBox(QStringLiteral("By applying the changes found in Update file:  "), this)),
      ChangesFile(new QLineEdit(GroupBox2)),
      BrowseChangesFile(new QPushButton(QStringLiteral("Browse..."), GroupBox2)),
      AboutBtn(new QPushButton(QStringLiteral("About"), this)),
      exeName_(QCoreApplication::applicationFilePath()) {
    setObjectName(QStringLiteral("UpdateForm"));
    GoBtn->setObjectName(QStringLiteral("GoBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    TargetFile->setObjectName(QStringLiteral("TargetFile"));
    TargetDirectoryListBox->setObjectName(QStringLiteral("TargetDirectoryListBox"));
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    ChangesFile->setObjectName(QStringLiteral("ChangesFile"));
    BrowseChangesFile->setObjectName(QStringLiteral("BrowseChangesFile"));
    AboutBtn->setObjectName(QStringLiteral("AboutBtn"));

    setWindowTitle(QStringLiteral("Update"));
    setWindowIcon(QIcon(ProgramPicture()));
    setFont(FormFont());
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    setPalette(black);

    // All geometry below is in TDesign's units at 120 and is converted by Place, Move and Px.
    const TDesign design(120);
    design.FixForm(this, 526, 351, Qt::Window);
    design.Place(GroupBox1, 20, 10, 483, 178);
    design.Move(TargetFile, 20, 20);
    design.Place(TargetDirectoryListBox, 20, 39, 444, 100);
    design.Place(DriveComboBox1, 20, 145, 198, 22);
    design.Place(GroupBox2, 20, 207, 483, 70);
    design.Place(ChangesFile, 10, 26, 356, 24);
    design.Place(BrowseChangesFile, 374, 23, 90, 31);
    design.Place(GoBtn, 80, 295, 110, 41);
    design.Place(CancelBtn, 208, 295, 110, 41);
    design.Place(AboutBtn, 335, 295, 109, 41);

    const QSize picture(design.Px(18), design.Px(18));
    GoBtn->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    AboutBtn->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    for (QPushButton* button : {GoBtn, CancelBtn, AboutBtn}) {
        button->setIconSize(picture);
    }
    // Go stays disabled until ChangesFileChange sees a matching extension.
    GoBtn->setEnabled(false);

    TargetDirectoryListBox->setIndentation(design.Px(16));
    TargetDirectoryListBox->SetDriveCombo(DriveComboBox1);
    TargetDirectoryListBox->SetDirLabel(TargetFile);
    DriveComboBox1->SetDirList(TargetDirectoryListBox);
    // The tree starts in the process's current directory.
    Guarded([&] { TargetDirectoryListBox->SetDirectory(FromNative(GetCurrentDir())); });

    setTabOrder(TargetDirectoryListBox, DriveComboBox1);
    setTabOrder(DriveComboBox1, ChangesFile);
    setTabOrder(ChangesFile, BrowseChangesFile);
    setTabOrder(BrowseChangesFile, GoBtn);
    setTabOrder(GoBtn, CancelBtn);
    setTabOrder(CancelBtn, AboutBtn);

    // Every handler runs inside Guarded, so its errors appear in an error box before they can
    // reach TApplication::notify.
    connect(BrowseChangesFile, &QPushButton::clicked, this,
            [this] { Guarded([this] { BrowseChangesFileClick(); }); });
    connect(AboutBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { AboutBtnClick(); }); });
    connect(GoBtn, &QPushButton::clicked, this, [this] { Guarded([this] { GoBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { CancelBtnClick(); }); });
    connect(ChangesFile, &QLineEdit::textChanged, this,
            [this] { Guarded([this] { ChangesFileChange(); }); });
}

void TUpdateForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centring and the command-line timer happen only on the first showing, not on later ones.
    if (shown_) {
        return;
    }
    shown_ = true;
    CenterOnScreen(this);
    // Once the window is on screen and the event loop runs, so that ending the program at the
    // end of a command-line run reaches the loop.
    QTimer::singleShot(0, this, [this] { Guarded([this] { FormShow(); }); });
}

void TUpdateForm::FormShow() {
    show();
    raise();
    activateWindow();
    // With no parameters, or an empty first parameter, the window stays open for interactive use.
    if (params_.empty() || params_.front().empty()) {
        return;
    }
    Run(params_.front());
    // Terminate makes QApplication::exec in RunProcess return ExitCodeAfterRun.
    Terminate();
}

void TUpdateForm::GoBtnClick() {
    // running_ is true only when this click was delivered by the event processing inside a run.
    if (running_) {
        QApplication::beep();
        return;
    }
    // The folder keeps its letter case: on this platform names are case-sensitive.
    std::string dir = ToNative(TargetDirectoryListBox->Directory());
    // The tree's folder is empty when the constructor's SetDirectory failed; the current directory
    // is used instead.
    if (dir.empty()) {
        dir = GetCurrentDir();
        TargetDirectoryListBox->SetDirectory(FromNative(dir));
    }
    SetTargetDir(dir);
    Run(ToNative(ChangesFile->text()));
}

void TUpdateForm::BrowseChangesFileClick() {
    if (running_) {
        QApplication::beep();
        return;
    }
    const QString text = ChangesFile->text();
    // With an empty edit, the dialog opens in the program's folder and keeps any earlier FileName.
    // Otherwise, for "/data/x.upd", it opens in "/data" with "x.upd" selected.
    if (text.isEmpty()) {
        OpenDialog.InitialDir = DialogDirOf(exeName_);
    } else {
        OpenDialog.FileName = DialogNameOf(text);
        OpenDialog.InitialDir = DialogDirOf(text);
    }

    // Qt's own dialog rather than the desktop's, so that it looks the same everywhere and a
    // test can drive it.
    QFileDialog dialog(this, OpenDialog.Title);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(OpenDialog.DefaultExt);
    dialog.setNameFilter(OpenDialog.Filter);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);  // *.Upd matches x.upd, X.UPD
    if (!OpenDialog.InitialDir.isEmpty()) {
        dialog.setDirectory(OpenDialog.InitialDir);
    }
    if (!OpenDialog.FileName.isEmpty()) {
        dialog.selectFile(OpenDialog.FileName);
    }
    // A cancelled dialog changes nothing.
    if (ExecModal(dialog) != QDialog::Accepted) {
        return;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return;
    }
    // The chosen path keeps its letter case, for the same reason as the target folder.
    OpenDialog.FileName = chosen.front();
    // setText emits textChanged, so ChangesFileChange updates Go straight away.
    ChangesFile->setText(chosen.front());
}

void TUpdateForm::ChangesFileChange() {
    // For a DefaultExt of upd, "a.UPD" enables Go and "a.upd.bak" does not.
    const QString wanted = QLatin1Char('.') + OpenDialog.DefaultExt;
    GoBtn->setEnabled(ExtensionOf(ChangesFile->text()).compare(wanted, Qt::CaseInsensitive) == 0);
}

void TUpdateForm::CancelBtnClick() {
    close();
}

void TUpdateForm::AboutBtnClick() {
    // The About box lives in the global AboutBox only while it is modal; Release deletes it and
    // clears the pointer both on return and on an exception.
    AboutBox = new TAboutBox(this);
    struct Release {
        ~Release() {
            delete AboutBox;
            AboutBox = nullptr;
        }
    } release;
    ExecModal(*AboutBox);
}

void TUpdateForm::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The run must finish or roll back first; the window closes when it has.
        closePending_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TUpdateForm::Run(const std::string& updateFileName) {
    // The guard keeps running_ true for the whole of RunUpdate, even if it throws. On the way out,
    // it replays a held close through a zero-delay timer that fires after the current handler
    // returns.
    struct Running {
        TUpdateForm* form;
        explicit Running(TUpdateForm* f) : form(f) { form->running_ = true; }
        ~Running() {
            form->running_ = false;
            if (form->closePending_) {
                form->closePending_ = false;
                QTimer::singleShot(0, form, [f = form] { f->close(); });
            }
        }
    } running(this);
    RunUpdate(updateFileName);
    // A payload with corrupt tables ends the program with exit code 1 once the run has been
    // reported, so that launchers testing the exit code see the failure.
    if (ExitCodeAfterRun != 0) {
        QCoreApplication::exit(ExitCodeAfterRun);
    }
}

void TUpdateForm::Terminate() {
    // The code is whatever the run left in ExitCodeAfterRun.
    QCoreApplication::exit(ExitCodeAfterRun);
}

}  // namespace upd::ui

#include "moc_UpdateFm.cpp"
