/*
 * Tests the main update window built by CreateForms. It covers the window's initial look and tab
 * order, how the Update button follows the update file's extension, the folder tree and its label,
 * the Browse dialog and the About box. It also covers a full update run with its progress and log,
 * and how the window guards against a second run or a failing handler. Each test makes a scratch
 * folder current and resets the run state before the forms are built. A modal recorder stands in
 * for the user at every dialog, so its answer function inspects each dialog while it is up.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <filesystem>

#include "app/runstate/run_state.h"
#include "builder/update_writer.h"
#include "platform/files.h"
#include "tests/support/test_support.h"
#include "tests/ui/qt_environment.h"
#include "ui/About.h"
#include "ui/Application.h"

namespace upd::ui {
namespace {

namespace fs = std::filesystem;

// The three windows as the process entry makes them, in a scratch folder that is the current
// directory while the test runs.
class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved so that TearDown puts back the directory the other tests run in.
        savedDir_ = GetCurrentDir();
        ASSERT_TRUE(SetCurrentDir(dir.Path()));
        ResetRunState();
        CreateForms();
        // A shortcut to the global main window that CreateForms has just made.
        form = UpdateForm;
    }
    void TearDown() override {
        DestroyForms();
        SetCurrentDir(savedDir_);
        ResetRunState();
    }
    // An update file that adds one file with the given text.
    std::string MakeAddUpdate(const std::string& path, const std::string& name,
                              const std::string& text) {
        const auto content = test::ToBytes(text);
        // A payload with a single added file; the header carries the version strings 1.0 and 1.1.
        const auto payload = SerializePayload({AddEntry(name, content, 0x5A8B6000)});
        TUpdateFileOptions options;
        options.OldVersion = "1.0";
        options.NewVersion = "1.1";
        SaveFile(path, MakeUpdateFile(options, payload));
        // Gives the path back so a caller can create the file and use its name in one expression.
        return path;
    }

    test::TempDir dir;
    TUpdateForm* form = nullptr;

  private:
    std::string savedDir_;
};

TEST_F(MainWindow, StartsAsDesigned) {
    EXPECT_EQ(form->windowTitle(), "Update");
    EXPECT_EQ(form->GroupBox1->title(), "Update the file(s) in directory:  ");
    EXPECT_EQ(form->GroupBox2->title(), "By applying the changes found in Update file:  ");
    EXPECT_EQ(form->GoBtn->text(), "Update");
    EXPECT_EQ(form->CancelBtn->text(), "&Close");
    EXPECT_EQ(form->BrowseChangesFile->text(), "Browse...");
    EXPECT_EQ(form->AboutBtn->text(), "About");
    EXPECT_FALSE(form->GoBtn->isEnabled());
    EXPECT_TRUE(form->ChangesFile->text().isEmpty());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(UpdLogForm->isVisible());
    EXPECT_FALSE(ProgressDlg->isVisible());
    // The tree starts in the current directory, which the label names.
    const QString here = QDir::cleanPath(QString::fromStdString(dir.Path()));
    EXPECT_EQ(form->TargetDirectoryListBox->Directory(), here);
    EXPECT_EQ(form->TargetFile->text(), here);

    // Tab order: tree, drive box, edit, Browse, Update, Close, About.
    const QWidget* expected[] = {form->TargetDirectoryListBox,
                                 form->DriveComboBox1,
                                 form->ChangesFile,
                                 form->BrowseChangesFile,
                                 form->GoBtn,
                                 form->CancelBtn,
                                 form->AboutBtn};
    // Walks the focus chain from each widget, skipping widgets with NoFocus such as labels and
    // group boxes, so only the next widget that takes Tab focus is compared.
    for (std::size_t i = 0; i + 1 < std::size(expected); ++i) {
        const QWidget* next = expected[i]->nextInFocusChain();
        while (next != nullptr && next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, expected[i + 1]) << "after " << expected[i]->objectName().toStdString();
    }
}

TEST_F(MainWindow, UpdateButtonFollowsTheExtension) {
    // Only a final .upd in any letter case enables Update. A bare .upd counts, while these do not:
    // a longer suffix, .upd on a folder, an empty text or a trailing space.
    const std::pair<const char*, bool> cases[] = {
        {"/Upd/Patch.UPD", true},
        {"patch.upd", true},
        {".upd", true},
        {"x.uPd", true},
        {"patch", false},
        {"patch.up", false},
        {"patch.updx", false},
        {"patch.upd.bak", false},
        {"/dir.upd/patch", false},
        {"", false},
        {"patch.upd ", false},
    };
    for (const auto& [text, enabled] : cases) {
        // Starting each case from a valid name means every case really changes the text and is
        // judged from an enabled button, so a case that should disable it is actually tested.
        form->ChangesFile->setText("something.upd");
        form->ChangesFile->setText(text);
        EXPECT_EQ(form->GoBtn->isEnabled(), enabled) << '"' << text << '"';
    }
}

TEST_F(MainWindow, ChoosingAFolderMakesItCurrent) {
    ASSERT_TRUE(CreateDir(dir / "Old App"));
    ASSERT_TRUE(CreateDir(dir / "Old App/Sub"));
    TDirectoryListBox* tree = form->TargetDirectoryListBox;
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    // Selecting it in the tree, as a click does.
    const QString sub = QString::fromStdString(dir / "Old App/Sub");
    // Setting the current index is what a click does; the handler then also changes the process's
    // current directory and the label.
    tree->setCurrentIndex(model->index(sub));
    EXPECT_EQ(tree->Directory(), sub);
    EXPECT_EQ(GetCurrentDir(), dir / "Old App/Sub");
    EXPECT_EQ(form->TargetFile->text(), sub);

    // The tree shows folders only.
    test::WriteFile(dir / "Old App/file.txt", "x");
    const auto app = [&] { return model->index(QString::fromStdString(dir / "Old App")); };
    const auto names = [&] {
        QStringList shown;
        for (int row = 0; row < model->rowCount(app()); ++row) {
            shown << model->index(row, 0, app()).data().toString();
        }
        return shown;
    };
    // Asks the model to list the folder's children, which it does in the background.
    model->fetchMore(app());
    // The model lists a folder in the background and relists it when it changes: watch it
    // for a while rather than look once.
    EXPECT_TRUE(uitest::ProcessUntil([&] { return names() == QStringList{"Sub"}; }));
    bool sawFile = false;
    // The condition always answers false, so the whole 300 ms are watched and a file that shows up
    // only briefly still sets sawFile.
    uitest::ProcessUntil(
        [&] {
            sawFile = sawFile || names().contains("file.txt");
            return false;
        },
        300);
    EXPECT_FALSE(sawFile);

    // A long folder is shortened with an ellipsis to the tree's width.
    std::string deep = dir.Path();
    // Twelve nested folders with long names make a path far wider than the tree, so the label has
    // to shorten it.
    for (int i = 0; i < 12; ++i) {
        deep += "a rather long folder name " + std::to_string(i) + "/";
        ASSERT_TRUE(CreateDir(deep));
    }
    tree->SetDirectory(QString::fromStdString(deep));
    EXPECT_TRUE(form->TargetFile->text().contains(QChar(0x2026)));
    EXPECT_LE(form->TargetFile->width(), tree->width());

    // The drive box names the volume of the folder.
    EXPECT_EQ(form->DriveComboBox1->currentText(),
              form->DriveComboBox1->VolumeOf(tree->Directory()));
}

TEST_F(MainWindow, BrowseStartsWhereTheEditPoints) {
    ASSERT_TRUE(CreateDir(dir / "upd"));
    test::WriteFile(dir / "upd/Patch.UPD", "x");
    test::WriteFile(dir / "upd/x.upd", "x");
    // The program's own path, whose folder Browse opens when the edit is empty; bin exists by the
    // time Browse runs.
    form->SetExeName(QString::fromStdString(dir / "bin/update"));
    ASSERT_TRUE(CreateDir(dir / "bin"));

    QString openedIn, proposed, title;
    QStringList filters;
    bool qtDialog = false;
    QString answer;  // the file to choose; empty: cancel
    // Captures where and how the file dialog opened, then cancels when answer is empty or
    // otherwise selects answer.
    uitest::TModalRecorder modal([&](QDialog& d) {
        auto& dialog = static_cast<QFileDialog&>(d);
        openedIn = dialog.directory().absolutePath();
        title = dialog.windowTitle();
        filters = dialog.nameFilters();
        qtDialog = dialog.testOption(QFileDialog::DontUseNativeDialog);
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        // Without that edit a marker text is stored, which then fails the check on the proposed
        // name.
        proposed = edit ? edit->text() : QString("<no edit>");
        if (answer.isEmpty()) {
            return int{QDialog::Rejected};
        }
        dialog.selectFile(answer);
        return int{QDialog::Accepted};
    });

    // Empty edit: the program's own folder.
    form->BrowseChangesFileClick();
    EXPECT_EQ(openedIn, QString::fromStdString(dir / "bin"));
    EXPECT_EQ(title, "Select file containing changes");
    EXPECT_EQ(filters, QStringList{"Update files (*.Upd)"});
    EXPECT_TRUE(qtDialog);
    // Cancelling leaves the edit empty and Update disabled.
    EXPECT_TRUE(form->ChangesFile->text().isEmpty()) << "cancelled";
    EXPECT_FALSE(form->GoBtn->isEnabled());

    // The edit's folder, proposing its name.
    form->ChangesFile->setText(QString::fromStdString(dir / "upd/x.upd"));
    form->BrowseChangesFileClick();
    EXPECT_EQ(openedIn, QString::fromStdString(dir / "upd"));
    EXPECT_EQ(proposed, "x.upd");
    EXPECT_EQ(form->ChangesFile->text(), QString::fromStdString(dir / "upd/x.upd"));

    // A choice keeps its letter case and enables Update.
    form->ChangesFile->setText("patch");
    // The hook reads answer when it runs, so this choice applies from the next Browse on.
    answer = QString::fromStdString(dir / "upd/Patch.UPD");
    form->BrowseChangesFileClick();
    // The chosen path replaces the edit text exactly, upper-case extension included.
    EXPECT_EQ(form->ChangesFile->text(), answer);
    EXPECT_TRUE(form->GoBtn->isEnabled());
    // One dialog for each Browse click, whether it was cancelled or not.
    EXPECT_EQ(modal.Shown().size(), 3u);
}

TEST_F(MainWindow, OpenDialogListsUpdateFilesInAnyCase) {
    ASSERT_TRUE(CreateDir(dir / "upd"));
    // Three update files that differ only in letter case, plus two names that must not be listed.
    for (const char* name : {"a.UPD", "b.upd", "c.Upd", "d.txt", "e.upd.bak"}) {
        test::WriteFile(dir / "upd" + "/" + name, "x");
    }
    form->ChangesFile->setText(QString::fromStdString(dir / "upd/a.UPD"));
    QStringList listed;
    uitest::TModalRecorder modal([&](QDialog& d) {
        // Without the file list the hook gives up and listed stays empty, which fails the check.
        auto* view = d.findChild<QListView*>("listView");
        if (view == nullptr) {
            return int{QDialog::Rejected};
        }
        const auto names = [&] {
            QStringList seen;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                seen << view->model()->index(row, 0, root).data().toString();
            }
            seen.sort();
            return seen;
        };
        // The dialog's model fills in the background, so the hook waits until at least the three
        // expected files appear; sorting makes the comparison independent of order.
        uitest::ProcessUntil([&] { return names().size() >= 3; });
        listed = names();
        return int{QDialog::Rejected};
    });
    form->BrowseChangesFileClick();
    EXPECT_EQ(listed, (QStringList{"a.UPD", "b.upd", "c.Upd"}));
}

TEST_F(MainWindow, AboutBoxLivesOnlyWhileShown) {
    std::vector<QPointer<QDialog>> boxes;
    QString version;
    uitest::TModalRecorder modal([&](QDialog& d) {
        // A QPointer turns null when its box is destroyed, which the loop after the clicks checks.
        boxes.emplace_back(&d);
        // The global points at the box for as long as it is shown.
        EXPECT_EQ(&d, AboutBox);
        version = AboutBox->Version->text();
        // OK accepts the box itself; the hook's Rejected is not what closes it.
        AboutBox->OKButton->click();
        return int{QDialog::Rejected};
    });
    // Two clicks check that a new box is made each time, since the first one is gone before the
    // second click.
    form->AboutBtn->click();
    form->AboutBtn->click();
    ASSERT_EQ(modal.Shown().size(), 2u);
    EXPECT_EQ(modal.Shown()[0].Title, "About");
    // After OK the global is cleared again.
    EXPECT_EQ(AboutBox, nullptr);
    for (const auto& box : boxes) {
        EXPECT_TRUE(box.isNull()) << "destroyed after OK";
    }
    EXPECT_TRUE(version.startsWith("Version 1.05 "));
    // WordSize is the pointer width in bits, so the line names the bitness of the build itself.
    EXPECT_TRUE(version.contains(QString::number(QSysInfo::WordSize) + "-bit "));
    EXPECT_FALSE(version.contains("Windows"));
}

TEST_F(MainWindow, UpdateAppliesTheFileAndShowsTheLog) {
    ASSERT_TRUE(CreateDir(dir / "Target App"));
    // The entry name uses a backslash between folder and file; the file lands in the Docs
    // subfolder of the target, with the space in its name kept.
    const std::string update = MakeAddUpdate(dir / "New.Upd", "Docs\\Read Me.txt", "hello");
    ASSERT_TRUE(CreateDir(dir / "Target App/Docs"));
    form->TargetDirectoryListBox->SetDirectory(QString::fromStdString(dir / "Target App"));
    form->ChangesFile->setText(QString::fromStdString(update));
    ASSERT_TRUE(form->GoBtn->isEnabled());

    QString log;
    // These start as true so that the checks fail unless the hook actually ran and saw them false.
    bool busyCursor = true;
    bool progressVisible = true;
    uitest::TModalRecorder modal([&](QDialog&) {
        log = UpdLogForm->LogMessage->toPlainText();
        busyCursor = QApplication::overrideCursor() != nullptr;
        progressVisible = ProgressDlg->isVisible();
        UpdLogForm->OKBtn->click();
        return int{QDialog::Rejected};
    });
    // Delivered at the run's first yield: the busy cursor and the progress dialog are up.
    bool busyDuringRun = false;
    bool progressDuringRun = false;
    // The flags stay false if the run never processes events before it ends.
    QMetaObject::invokeMethod(
        form,
        [&] {
            const QCursor* cursor = QApplication::overrideCursor();
            busyDuringRun = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
            progressDuringRun = ProgressDlg->isVisible();
        },
        Qt::QueuedConnection);
    // The click runs the whole update synchronously, log window included, before it returns.
    form->GoBtn->click();

    EXPECT_TRUE(busyDuringRun);
    EXPECT_TRUE(progressDuringRun);
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].ObjectName, "UpdLogForm");
    EXPECT_EQ(modal.Shown()[0].Title, "Update Completed");
    // The folder's letter case is kept.
    EXPECT_EQ(TargetDir, dir / "Target App/");
    // The backslash in the entry name became a folder separator.
    EXPECT_EQ(test::ReadFile(dir / "Target App/Docs/Read Me.txt"), test::ToBytes("hello"));
    EXPECT_TRUE(log.startsWith("Added new file:\n")) << log.toStdString();
    EXPECT_FALSE(busyCursor) << "the default cursor while the log is shown";
    EXPECT_FALSE(progressVisible);
    EXPECT_FALSE(UpdLogForm->isVisible());
    // No override cursor remains once the run is over.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Ready for another run with the same choices.
    EXPECT_TRUE(form->GoBtn->isEnabled());
    EXPECT_EQ(form->ChangesFile->text(), QString::fromStdString(update));
}

TEST_F(MainWindow, FailedRunStillShowsTheLog) {
    // A relative name that does not exist in the scratch folder; the extension alone enables
    // Update.
    form->ChangesFile->setText("missing.upd");
    uitest::TModalRecorder modal;
    form->GoBtn->click();
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].ObjectName, "UpdLogForm");
    // A failed run still writes a log, starting with this line, and sets UpdateFailed.
    EXPECT_TRUE(UpdLogForm->LogMessage->toPlainText().startsWith("Updates not applied.\n"));
    EXPECT_TRUE(UpdateFailed);
}

TEST_F(MainWindow, NoSecondRunAndNoCloseWhileARunIsInProgress) {
    const std::string update = MakeAddUpdate(dir / "a.upd", "new.txt", "x");
    // Shown so that the Close pressed during the run has a visible window to close later.
    form->show();
    form->ChangesFile->setText(QString::fromStdString(update));
    int logsShown = 0;
    bool stillOpenDuringRun = false;
    uitest::TModalRecorder modal([&](QDialog&) {
        ++logsShown;
        // The run is still in progress while its log window is up.
        form->GoBtn->click();
        form->BrowseChangesFile->click();
        form->CancelBtn->click();
        stillOpenDuringRun = form->isVisible();
        return int{QDialog::Accepted};
    });
    form->GoBtn->click();
    EXPECT_EQ(logsShown, 1);
    EXPECT_EQ(modal.Shown().size(), 1u) << "neither a second run nor the open dialog";
    EXPECT_TRUE(stillOpenDuringRun);
    // The Close pressed during the run closes the window once the run is over.
    EXPECT_TRUE(uitest::ProcessUntil([&] { return !form->isVisible(); }));
}

TEST_F(MainWindow, AnErrorOutOfAHandlerIsShownAndTheWindowGoesOn) {
    // A folder that disappears before it is chosen in the tree.
    ASSERT_TRUE(CreateDir(dir / "a"));
    ASSERT_TRUE(CreateDir(dir / "b"));
    TDirectoryListBox* tree = form->TargetDirectoryListBox;
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    tree->SetDirectory(QString::fromStdString(dir / "a"));
    // The index is taken while b exists, so it can still be selected after the folder is removed.
    const QModelIndex b = model->index(QString::fromStdString(dir / "b"));
    ASSERT_TRUE(b.isValid());
    ASSERT_TRUE(RemoveDir(dir / "b"));

    uitest::TModalRecorder modal;
    // Selecting the removed folder makes the tree's handler fail; the failure is shown in an
    // ErrorBox naming the folder instead of escaping the handler.
    tree->setCurrentIndex(b);
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].ObjectName, "ErrorBox");
    EXPECT_EQ(modal.Shown()[0].Title, "Error");
    EXPECT_TRUE(modal.Shown()[0].Text.contains(QString::fromStdString(dir / "b")));
    // Everything stays on the folder chosen before, and the window goes on working.
    const QString a = QString::fromStdString(dir / "a");
    EXPECT_EQ(tree->Directory(), a);
    EXPECT_EQ(GetCurrentDir(), dir / "a");
    // The tree's selection itself moves back to a, not just its Directory value.
    EXPECT_EQ(model->filePath(tree->currentIndex()), a);
    // The Update button still reacts to the edit, so the window's handlers keep working after the
    // error.
    form->ChangesFile->setText("b.upd");
    EXPECT_TRUE(form->GoBtn->isEnabled());
}

}  // namespace
}  // namespace upd::ui
