/*
 * Carries out batch mode in two stages. The first stage checks every command-line parameter, shows
 * each problem in the front end's error box and only records that one occurred, so all problems
 * appear at once; any problem ends the call before anything is updated. The second stage calls
 * RunUpdate on the single file, or on each file of the numbered sequence in name order, starting
 * after the stored counter and writing the counter back after each file. Finally the log window is
 * hidden and the follow-on program is started from its own folder.
 */
#include "batch/AutoUpdate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "app/runstate/run_state.h"
#include "engine/DoUpdate.h"
#include "engine/front_end.h"
#include "engine/progress.h"
#include "platform/files.h"
#include "platform/text_case.h"

namespace upd {

std::string FollowOnProgram;

namespace {

// Every message of batch mode joins its parts with LF CR.
constexpr const char* kBreak = "\n\r";

// Without an error box in the front end the message is dropped, but callers still set their error
// flag.
void ShowError(const std::string& message) {
    if (TErrorBoxView* box = FrontEnd().ErrorBox) {
        box->ShowErrorBox(message);
    }
}

// Counts from 1 and gives an empty string when n is 0 or beyond the list, so a missing optional
// parameter reads as empty.
std::string Param(const std::vector<std::string>& params, std::size_t n) {
    return n >= 1 && n <= params.size() ? params[n - 1] : std::string();
}

// The extension of a path: from the last dot behind the last delimiter, upper-cased.
std::string UpperExtension(const std::string& path) {
    const auto slash = path.rfind(kPathDelimiter);
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    // The dot is kept and only ASCII letters are raised, so "Data001.upd" gives ".UPD", the text
    // the caller compares with.
    std::string ext = path.substr(dot);
    for (char& c : ext) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return ext;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so three multibyte characters
// count as 3, not as their byte length.
std::size_t CharCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// folder + name when that file exists, else the one file of the folder whose name differs
// from it in letter case only; nullopt when there is none.
std::optional<std::string> FindFileNoCase(const std::string& folder, const std::string& name) {
    if (FileExists(folder + name)) {
        return folder + name;
    }
    // An empty folder searches the current directory, and the result is then a bare name. The
    // first case-insensitive match in listing order wins.
    for (const std::string& entry : ListFiles(folder.empty() ? "." : folder)) {
        if (SameTextNoCase(entry, name)) {
            return folder + entry;
        }
    }
    return std::nullopt;
}

// Prefix "Data" with number 7 gives "Data007.upd"; ZeroPad never shortens, so 1000 gives
// "Data1000.upd".
std::string SequenceName(const std::string& prefix, std::int32_t number) {
    return prefix + ZeroPad(std::to_string(number), 3) + ".upd";
}

void StartFollowOnProgram() {
    if (FollowOnProgram.empty()) {
        return;
    }
    std::string program = FollowOnProgram;
    const std::string folder = ProgramFolder(program);
    if (!folder.empty()) {
        // The program is named from the directory we were started in, which is about to
        // change.
        if (program.front() != kPathDelimiter) {
            program = IncludeTrailingDelimiter(GetCurrentDir()) + program;
        }
        // A failed directory change is raised, not shown, so it leaves RunBatchUpdate as an
        // exception.
        if (!SetCurrentDir(folder)) {
            throw EInOutError("Cannot make " + folder +
                              " the current directory: " + std::strerror(errno));
        }
    }
    // Started without waiting, and whether the process was created is not checked.
    RunProgram(program, false, false, false);
}

}  // namespace

std::string ProgramFolder(const std::string& Program) {
    const auto slash = Program.rfind(kPathDelimiter);
    if (slash == std::string::npos) {
        return {};
    }
    // Keeping the delimiter for a program at the root keeps the folder non-empty, so
    // StartFollowOnProgram still changes directory.
    if (slash == 0 || Program[slash - 1] == kPathDelimiter) {
        return Program.substr(0, slash + 1);
    }
    return Program.substr(0, slash);
}

bool RunBatchUpdate(const std::vector<std::string>& Params) {
    // With fewer than two parameters batch mode is not asked for and no state is touched.
    if (Params.size() < 2) {
        return false;
    }
    // Set even when the checks below refuse the command line.
    AutoMode = true;
    bool errorFlag = false;

    // Stage 1: every check runs, each failure shows its own box at once.
    const std::string param1 = Param(Params, 1);
    std::string updateFolder;
    std::string updateName = param1;
    // Without the .UPD extension, updateFolder stays empty and updateName stays whole; the later
    // checks still run with those values.
    if (UpperExtension(param1) != ".UPD") {
        ShowError("The first parameter:" + std::string(kBreak) + param1 + kBreak +
                  "is not an .Upd-file.");
        errorFlag = true;
    } else {
        const auto slash = param1.rfind(kPathDelimiter);
        if (slash != std::string::npos) {
            updateFolder = param1.substr(0, slash + 1);
            updateName = param1.substr(slash + 1);
        }
    }

    // Assigned directly rather than through SetTargetDir; an empty parameter stays empty.
    TargetDir = Param(Params, 2);
    if (!TargetDir.empty() && TargetDir.back() != kPathDelimiter) {
        TargetDir += kPathDelimiter;
    }
    if (!DirectoryExists(TargetDir)) {
        ShowError("TargetDir:" + std::string(kBreak) + TargetDir + kBreak + "does not exist.");
        errorFlag = true;
    }

    const auto mark = updateName.find("???");
    const bool sequence = mark != std::string::npos;
    // In a sequence the registry path takes the third slot and pushes the follow-on program to the
    // fourth.
    const std::size_t followOnParam = sequence ? 4 : 3;
    std::string expectedName = updateName;
    std::string registryPath;
    std::string counterText;
    std::string prefix;
    std::int32_t number = 0;
    if (sequence) {
        registryPath = Param(Params, 3);
        // An absent or empty counter leaves counterText empty. That counts as 0, so the run starts
        // at number 001.
        ReadRegPathValue(HKEY_LOCAL_MACHINE, registryPath, counterText);
        // Only characters are counted here; the value comes from CounterToNumber, so a counter of
        // "012" makes the run expect Data013.upd.
        if (!counterText.empty() && CharCount(counterText) != 3) {
            ShowError("RegKeyValue:" + std::string(kBreak) + counterText + kBreak +
                      "does not contain a three-digit number");
            errorFlag = true;
        } else {
            prefix = updateName.substr(0, mark);
            number = CounterToNumber(counterText) + 1;
            expectedName = SequenceName(prefix, number);
            // With number 1 nothing of the sequence was ever applied; otherwise the files up to
            // the counter were, and no newer file is present.
            if (!FindFileNoCase(updateFolder, expectedName)) {
                errorFlag = true;
                if (number == 1) {
                    ShowError("The file:" + std::string(kBreak) + updateFolder + expectedName +
                              kBreak + "doesn't exist (anymore)");
                } else {
                    ShowError("There is no newer .Upd-file than:" + std::string(kBreak) +
                              updateFolder + prefix + counterText + ".Upd");
                }
            }
        }
    }

    if (Params.size() >= followOnParam) {
        FollowOnProgram = Param(Params, followOnParam);
        if (!FileExists(FollowOnProgram)) {
            ShowError("The EXE-file:" + std::string(kBreak) + FollowOnProgram + kBreak +
                      "doesn't exist");
            errorFlag = true;
        }
    }
    // Any failed check ends batch mode here with true, so the main window is not shown and nothing
    // has changed.
    if (errorFlag) {
        return true;
    }

    // Stage 2: applying.
    ProgressDlg.SetCaption("Updating files in: " + TargetDir);
    if (!sequence) {
        // On a file system that tells case apart, the file on disk may be spelled otherwise.
        const auto onDisk = FindFileNoCase(updateFolder, expectedName);
        RunUpdate(onDisk ? *onDisk : updateFolder + expectedName);
    } else {
        std::vector<std::string> list;
        FindFiles(updateFolder, updateName, list, false);
        if (list.empty()) {
            ShowError("There are no .Upd-files that match the mask:" + std::string(kBreak) +
                      updateName);
            return true;
        }
        // For names that share folder and prefix, case-insensitive order is the numeric order of
        // their zero-padded counters.
        const auto less = [](const std::string& a, const std::string& b) {
            return CompareTextNoCase(a, b) < 0;
        };
        std::sort(list.begin(), list.end(), less);
        // The binary search uses the same ordering as the sort. Stage 1 already found the expected
        // file on disk, so missing it here is reported as an internal error.
        const auto found =
            std::lower_bound(list.begin(), list.end(), updateFolder + expectedName, less);
        if (found == list.end() || !SameTextNoCase(*found, updateFolder + expectedName)) {
            ShowError("Internal error:" + std::string(kBreak) + expectedName + kBreak +
                      "is not in stringlist");
            return true;
        }
        // From the expected file onward, each entry must carry exactly the next number; a gap
        // stops with a message after the earlier files were applied and counted. Example: counter
        // "004" with Data003 to Data007 on disk applies 005, 006 and 007 and leaves "007".
        for (auto i = static_cast<std::size_t>(found - list.begin()); i < list.size(); ++i) {
            if (!SameTextNoCase(list[i], updateFolder + expectedName)) {
                ShowError("There is an missing file in the row of .Upd-files" +
                          std::string(kBreak) + "The file:" + kBreak + expectedName + kBreak +
                          "doesn't exists");
                return true;
            }
            // The entry as it is spelled on disk, which may differ in case from the name
            // expected.
            RunUpdate(list[i]);
            // A failed run stops before its counter is written, so the next batch run starts with
            // that same file again.
            if (UpdateFailed) {
                return true;
            }
            WriteRegPathValue(HKEY_LOCAL_MACHINE, registryPath, ZeroPad(std::to_string(number), 3));
            ++number;
            expectedName = SequenceName(prefix, number);
        }
    }

    // For a single file UpdateFailed is not consulted, so this step follows its run whatever the
    // outcome.
    if (TLogView* log = FrontEnd().Log) {
        log->HideLog();
    }
    StartFollowOnProgram();
    return true;
}

}  // namespace upd
