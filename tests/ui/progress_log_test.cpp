/*
 * Tests the progress dialog and the log window as the engine uses them. The fixture makes the
 * dialog the progress view of the front end, so calls on the engine's ProgressDlg state and
 * DiffProgress reach its two gauges. The cases check how per-file and overall counts become whole
 * percentages, what zero totals do, which calls let pending events run, and that Escape cannot
 * close the dialog. The log window tests check its look and that ShowLogModal shows the text
 * modally until OK accepts it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <cstdint>

#include "engine/front_end.h"
#include "engine/progress.h"
#include "tests/ui/qt_environment.h"
#include "ui/LogForm.h"
#include "ui/Progress.h"

namespace upd::ui {
namespace {

// The progress dialog as the engine drives it: the engine's progress state with this window as
// its view.
class ProgressDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        // The engine state is global and outlives each test; resetting it before the view is wired
        // keeps counts from an earlier test out of the bars.
        upd::ProgressDlg.Reset();
        TFrontEnd frontEnd;
        frontEnd.Progress = &dialog;
        SetFrontEnd(frontEnd);
    }
    void TearDown() override {
        // An empty front end unhooks the dialog before the fixture destroys it.
        SetFrontEnd(TFrontEnd{});
        upd::ProgressDlg.Reset();
    }
    QString FileBar() const { return dialog.ProgressBar->Text(); }
    QString GeneralBar() const { return dialog.GeneralProgressBar->Text(); }

    TProgressDlg dialog;
};

TEST_F(ProgressDialog, LooksAsDesigned) {
    EXPECT_EQ(dialog.windowTitle(), "Update Progress");
    EXPECT_EQ(dialog.Label1->text(), "Processing file");
    EXPECT_EQ(dialog.Label2->text(), "All files");
    EXPECT_TRUE(dialog.FileNameLabel->text().isEmpty());
    EXPECT_EQ(FileBar(), "0%");
    EXPECT_EQ(GeneralBar(), "0%");
    EXPECT_TRUE(dialog.findChildren<QAbstractButton*>().isEmpty()) << "a run cannot be cancelled";
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ProgressDialog, ShownHiddenAndNamedByTheEngine) {
    upd::ProgressDlg.SetCaption("Updating files in: /opt/app/");
    upd::ProgressDlg.Show();
    EXPECT_TRUE(dialog.isVisible());
    upd::ProgressDlg.SetFileName("/opt/app/bin/tool");
    EXPECT_EQ(dialog.FileNameLabel->text(), "/opt/app/bin/tool");
    // The label is widened to fit the whole name rather than clipping it.
    EXPECT_GE(dialog.FileNameLabel->width(),
              dialog.FileNameLabel->fontMetrics().horizontalAdvance("/opt/app/bin/tool"));
    EXPECT_EQ(dialog.windowTitle(), "Updating files in: /opt/app/");

    // Escape does not close it while a run goes on.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers at once, so the check right after sees the outcome.
    QCoreApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.isVisible());

    upd::ProgressDlg.Hide();
    EXPECT_FALSE(dialog.isVisible());
}

// One step of a run as the engine takes it; a field below 0 is not set.
struct TBarCase {
    const char* what;
    std::int32_t total;                   // SetTotal
    std::int32_t completed;               // SetCompleted
    std::int32_t diffCurrent, diffTotal;  // DiffProgress
    // The expected texts of the per-file and overall gauges after this step.
    const char* fileBar;
    const char* generalBar;
};

TEST_F(ProgressDialog, BarsShowWholePercentages) {
    // Worked numbers: 2 of 3 is 66.7%, shown 67%; 1 of 200 is exactly 0.5%, shown 1%; 1 of 201 is
    // 0.497%, shown 0%. Overall is (completed + current) / total: (300 + 200) / 1000 gives 50%,
    // and (90 + 30) / 100 is 120%, capped at 100%.
    const TBarCase cases[] = {
        {"two of three rounds up", -1, -1, 2, 3, "67%", "0%"},
        {"a half rounds away from zero", -1, -1, 1, 200, "1%", "0%"},
        {"below a half rounds down", -1, -1, 1, 201, "0%", "0%"},
        {"general bar counts payload and file progress", 1000, 300, 200, 400, "50%", "50%"},
        {"past the total shows full", 100, 90, 30, 60, "50%", "100%"},
    };
    for (const TBarCase& c : cases) {
        SCOPED_TRACE(c.what);
        TProgressDlg fresh;  // a new dialog and a new state per case
        upd::ProgressDlg.Reset();
        // Only the progress view is set; the other three front-end slots stay null.
        SetFrontEnd(TFrontEnd{&fresh, nullptr, nullptr, nullptr});
        if (c.total >= 0) {
            upd::ProgressDlg.SetTotal(c.total);
        }
        if (c.completed >= 0) {
            upd::ProgressDlg.SetCompleted(c.completed);
        }
        // Applied last in every case, so the overall figure adds the file progress on top of any
        // completed count.
        DiffProgress(c.diffCurrent, c.diffTotal);
        EXPECT_EQ(fresh.ProgressBar->Text(), c.fileBar);
        EXPECT_EQ(fresh.GeneralProgressBar->Text(), c.generalBar);
    }
}

TEST_F(ProgressDialog, ZeroTotalsDivideNothing) {
    // A total of 200 with 100 done puts the overall gauge at 50%, the baseline for the zero cases
    // that follow.
    upd::ProgressDlg.SetTotal(200);
    upd::ProgressDlg.SetCompleted(100);
    ASSERT_EQ(GeneralBar(), "50%");
    // An empty payload leaves the general bar where it was.
    upd::ProgressDlg.SetTotal(0);
    upd::ProgressDlg.SetCompleted(0);
    EXPECT_EQ(GeneralBar(), "50%");
    // Before any DiffProgress the per-file total is 0: only the general bar could move.
    upd::ProgressDlg.SetCurrentCompleted(7);
    EXPECT_EQ(FileBar(), "0%");

    // DiffProgress(5, 0): the file bar stays, the general bar still counts the 5.
    upd::ProgressDlg.SetTotal(1000);
    upd::ProgressDlg.SetCompleted(0);
    DiffProgress(1, 2);
    ASSERT_EQ(FileBar(), "50%");
    // Overall is now (0 + 5) / 1000 = 0.5%, rounded up to 1%, while the zero per-file total leaves
    // the file gauge at its earlier 50%.
    DiffProgress(5, 0);
    EXPECT_EQ(FileBar(), "50%");
    EXPECT_EQ(GeneralBar(), "1%");
}

TEST(Gauge, HoldsItsValueWithinTheRange) {
    TGauge gauge;
    // Values outside 0 to 100 are clamped: -3 shows 0% and 250 shows 100%.
    for (const auto& [value, shown] : {std::pair{45, "45%"}, {-3, "0%"}, {250, "100%"}}) {
        gauge.SetProgress(value);
        EXPECT_EQ(gauge.Text(), shown);
    }
}

TEST_F(ProgressDialog, SettersYieldButTotalDoesNot) {
    int delivered = 0;
    // Queues one call on the dialog; it runs only when something processes events, so the counter
    // shows which calls yield.
    const auto post = [&] {
        QMetaObject::invokeMethod(
            &dialog, [&] { ++delivered; }, Qt::QueuedConnection);
    };
    post();
    // SetTotal leaves the queued call pending, while SetCompleted, DiffProgress and
    // SetCurrentCompleted each let it run.
    upd::ProgressDlg.SetTotal(10);
    EXPECT_EQ(delivered, 0);
    upd::ProgressDlg.SetCompleted(1);
    EXPECT_EQ(delivered, 1);
    post();
    DiffProgress(1, 2);
    EXPECT_EQ(delivered, 2);
    post();
    upd::ProgressDlg.SetCurrentCompleted(0);
    EXPECT_EQ(delivered, 3);
}

TEST(LogWindow, LooksAsDesigned) {
    TUpdLogForm form;
    EXPECT_EQ(form.windowTitle(), "Update Completed");
    EXPECT_EQ(form.Label1->text(), "Log of changes:");
    EXPECT_EQ(form.OKBtn->text(), "OK");
    EXPECT_TRUE(form.OKBtn->isDefault());
    EXPECT_TRUE(form.LogMessage->font().bold());
    EXPECT_TRUE(form.Label1->font().bold());
    EXPECT_EQ(form.LogMessage->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The log text stays editable.
    EXPECT_FALSE(form.LogMessage->isReadOnly());
}

TEST(LogWindow, ShowsTheLogModallyUntilOk) {
    TUpdLogForm form;
    bool wasVisible = false;
    bool okHadFocus = false;
    QStringList lines;
    uitest::TModalRecorder modal([&](QDialog& dialog) {
        wasVisible = dialog.isVisible();
        okHadFocus = form.OKBtn->hasFocus() || form.focusWidget() == form.OKBtn;
        // Reads the text block by block while the dialog is still up, before OK closes it.
        for (QTextBlock b = form.LogMessage->document()->begin(); b.isValid(); b = b.next()) {
            lines << b.text();
        }
        // Clicking OK accepts the dialog itself, so the hook's own return value does not decide
        // the result.
        form.OKBtn->click();
        return int{QDialog::Rejected};  // ignored: OK already gave the answer
    });
    form.SetLogCaption("Error in Update !");
    // Each \r\n pair becomes one line break, so the blank line and the final break each show as an
    // empty block.
    form.ShowLogModal("Added new file:\r\n   /opt/app/a.txt\r\n\r\nThere are no messages.\r\n");

    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].Title, "Error in Update !");
    EXPECT_TRUE(wasVisible);
    EXPECT_TRUE(okHadFocus);
    EXPECT_EQ(lines, (QStringList{"Added new file:", "   /opt/app/a.txt", "",
                                  "There are no messages.", ""}));
    EXPECT_FALSE(form.isVisible());
    // Accepted comes from the OK click, although the hook answered Rejected.
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace upd::ui
