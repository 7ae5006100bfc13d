/*
 * Terminal front end for the engine: one object registers as progress, log and error-box view and
 * records the file name and clamped percentages as the engine sets them. The bar itself is drawn
 * on standard error only from ProcessMessages, only between ShowProgress and HideProgress, and
 * only when standard error is a terminal. The log goes unchanged to standard output, while error
 * messages have their line-break pairs reduced to LF.
 */
#include "cli/terminal_front_end.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace upd::cli {
namespace {

int Clamp(int percent) {
    return std::clamp(percent, 0, 100);
}

// Messages use CR LF between lines; a terminal wants LF alone.
std::string TerminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR directly followed by LF is dropped, keeping the LF: "a\r\nb" becomes "a\nb".
        if (text[i] == '\r' && i + 1 < text.size() && (text[i + 1] == '\n')) {
            continue;
        }
        // The reversed pair LF CR also becomes one LF; a lone CR is kept.
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') {
            out += '\n';
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

// Tested once at construction; with standard error redirected, no bar or escape codes are ever
// written.
TTerminalFrontEnd::TTerminalFrontEnd() : terminal_(::isatty(STDERR_FILENO) == 1) {}

void TTerminalFrontEnd::Install() {
    TFrontEnd frontEnd;
    // This one object fills all three roles; the cursor member of TFrontEnd is left as
    // default-constructed.
    frontEnd.Progress = this;
    frontEnd.Log = this;
    frontEnd.ErrorBox = this;
    SetFrontEnd(frontEnd);
}

void TTerminalFrontEnd::ShowProgress() {
    shown_ = true;
    // -1 equals no clamped percentage, so the first Draw after showing always prints, even at 0%.
    drawnFile_ = drawnGeneral_ = -1;
}

void TTerminalFrontEnd::HideProgress() {
    if (shown_ && terminal_) {
        // Carriage return plus erase-to-end-of-line removes the bar, so later output starts on a
        // clean line.
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    shown_ = false;
}

void TTerminalFrontEnd::SetFileName(const std::string& fullName) {
    fileName_ = fullName;
}
void TTerminalFrontEnd::SetFileBar(int percent) {
    // Clamped so the bar arithmetic stays within its 30 cells: 130 becomes 100, -5 becomes 0.
    fileBar_ = Clamp(percent);
}
void TTerminalFrontEnd::SetGeneralBar(int percent) {
    generalBar_ = Clamp(percent);
}
void TTerminalFrontEnd::ProcessMessages() {
    Draw();
}

void TTerminalFrontEnd::Draw() {
    // Like the gauge, redraw only when a shown percentage changes.
    if (!shown_ || !terminal_ || (fileBar_ == drawnFile_ && generalBar_ == drawnGeneral_)) {
        return;
    }
    drawnFile_ = fileBar_;
    drawnGeneral_ = generalBar_;
    constexpr int kWidth = 30;
    // The overall percentage scaled to 30 cells: 50% gives 15 '#' and 15 '.'.
    const int filled = generalBar_ * kWidth / 100;
    std::string name = fileName_;
    if (name.size() > 40) {
        // Names over 40 characters keep their last 37 behind "...", 40 in all, so the end of the
        // path stays visible.
        name = "..." + name.substr(name.size() - 37);
    }
    std::fprintf(stderr, "\r\033[K[%s%s] %3d%%  file %3d%%  %s", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), generalBar_, fileBar_, name.c_str());
    std::fflush(stderr);
}

void TTerminalFrontEnd::ShowLogModal(const std::string& text) {
    // Written as given, CR LF included, with no conversion.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void TTerminalFrontEnd::ShowErrorBox(const std::string& message) {
    std::fprintf(stderr, "Error: %s\n", TerminalText(message).c_str());
}

}  // namespace upd::cli
