// The progress dialog's state and its percentage rules, free of any window code. The one
// instance, ProgressDlg, drives the TProgressView of the front end.
#pragma once

#include <cstdint>
#include <string>

namespace upd {

// x * 100 / t style scaling with a 64-bit product, rounded to nearest, halves away from zero;
// -1 when t is 0 (callers only compute it for t > 0).
std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator);

class TProgressState {
  public:
    // Per-file progress in units of CurrentTotal; recomputes both bars and yields.
    void SetCurrentCompleted(std::int32_t value);
    // Payload bytes consumed so far; recomputes the general bar and yields.
    void SetCompleted(std::int32_t value);
    // Size of the unpacked payload; recomputes the general bar, does not yield.
    void SetTotal(std::int32_t value);

    std::int32_t CurrentCompleted() const { return currentCompleted_; }
    std::int32_t Completed() const { return completed_; }
    std::int32_t Total() const { return total_; }

    // The denominator of the per-file bar; a plain field with no setter.
    std::int32_t CurrentTotal = 0;

    // Last bar values handed to the view (before the view clamps them).
    int FileBar() const { return fileBar_; }
    int GeneralBar() const { return generalBar_; }

    void SetFileName(const std::string& fullName);
    void SetCaption(const std::string& caption);
    void Show();
    void Hide();

    // Back to the state of a new dialog (tests).
    void Reset();

  private:
    void SetFileBar(int percent);
    void SetGeneralBar(int percent);
    void Yield();

    std::int32_t currentCompleted_ = 0;
    std::int32_t completed_ = 0;
    std::int32_t total_ = 0;
    int fileBar_ = 0;
    int generalBar_ = 0;
};

extern TProgressState ProgressDlg;

// The difference applier's progress handler: CurrentTotal = total, then CurrentCompleted =
// current through its setter.
void DiffProgress(std::int32_t current, std::int32_t total);

}  // namespace upd
