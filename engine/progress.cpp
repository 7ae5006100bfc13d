/*
 * Keeps the progress dialog's counters and turns them into whole percentages with MulDiv. It hands
 * each bar value, label and caption to the front end's progress view when one is set. The general
 * bar counts Completed plus the current file's progress, over Total. The file bar counts
 * CurrentCompleted over CurrentTotal. The two progress setters also let the view process pending
 * messages so windows repaint.
 */
#include "engine/progress.h"

#include <cstdlib>

#include "engine/front_end.h"

namespace upd {

TProgressState ProgressDlg;

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) {
        return -1;
    }
    const std::int64_t product = std::int64_t{number} * numerator;
    // The 64-bit division truncates toward zero, so the rounding below adds one step away from
    // zero when the remainder is at least half. MulDiv(1, 100, 200) gives quotient 0 and remainder
    // 100, and 200 >= 200, so the result is 1. MulDiv(-1, 100, 200) gives -1.
    std::int64_t quotient = product / denominator;
    const std::int64_t remainder = product % denominator;
    // Round halves away from zero: compare twice the remainder with the divisor.
    if (std::llabs(remainder) * 2 >= std::llabs(std::int64_t{denominator})) {
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    }
    return static_cast<std::int32_t>(quotient);
}

void TProgressState::SetCurrentCompleted(std::int32_t value) {
    currentCompleted_ = value;
    // A zero or negative denominator leaves the bar at its last value.
    if (CurrentTotal > 0) {
        SetFileBar(MulDiv(value, 100, CurrentTotal));
    }
    if (total_ > 0) {
        // For example, Total 1000, Completed 400 and value 150 give 550 * 100 / 1000 = 55.
        SetGeneralBar(MulDiv(completed_ + value, 100, total_));
    }
    Yield();
}

void TProgressState::SetCompleted(std::int32_t value) {
    completed_ = value;
    if (total_ > 0) {
        SetGeneralBar(MulDiv(value + currentCompleted_, 100, total_));
    }
    Yield();
}

void TProgressState::SetTotal(std::int32_t value) {
    total_ = value;
    if (value > 0) {
        SetGeneralBar(MulDiv(completed_, 100, value));
    }
}

void TProgressState::SetFileName(const std::string& fullName) {
    if (auto* view = FrontEnd().Progress) {
        view->SetFileName(fullName);
    }
}

void TProgressState::SetCaption(const std::string& caption) {
    if (auto* view = FrontEnd().Progress) {
        view->SetProgressCaption(caption);
    }
}

void TProgressState::Show() {
    if (auto* view = FrontEnd().Progress) {
        view->ShowProgress();
    }
}

void TProgressState::Hide() {
    if (auto* view = FrontEnd().Progress) {
        view->HideProgress();
    }
}

void TProgressState::Reset() {
    *this = TProgressState();
}

void TProgressState::SetFileBar(int percent) {
    fileBar_ = percent;
    if (auto* view = FrontEnd().Progress) {
        view->SetFileBar(percent);
    }
}

void TProgressState::SetGeneralBar(int percent) {
    generalBar_ = percent;
    if (auto* view = FrontEnd().Progress) {
        view->SetGeneralBar(percent);
    }
}

void TProgressState::Yield() {
    if (auto* view = FrontEnd().Progress) {
        view->ProcessMessages();
    }
}

void DiffProgress(std::int32_t current, std::int32_t total) {
    // CurrentTotal is set first, so the file bar of this call already uses the new denominator.
    ProgressDlg.CurrentTotal = total;
    ProgressDlg.SetCurrentCompleted(current);
}

}  // namespace upd
