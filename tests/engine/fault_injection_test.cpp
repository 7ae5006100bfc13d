// Fails every file operation of a run in turn and checks that no file is ever lost or left
// half-changed, and that no temporary file is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "tests/engine/engine_fixture.h"

namespace upd {
namespace {

using test::Bytes;
using test::Span;
using Tree = std::vector<std::pair<std::string, Bytes>>;

// A fixed file stamp with the date fields packed into the upper 16 bits and the time half left at
// zero.
const std::uint32_t kDate = (44u << 9 | 1u << 5 | 2u) << 16;

class FaultInjectionTest : public test::EngineTest {
  protected:
    void TearDown() override {
        // Fault injection is switched off before the base teardown, so a failing test cannot leave
        // a pending fault for later tests.
        faults::FailNthOperation(0);
        test::EngineTest::TearDown();
    }

    // Rebuilds the same starting tree before every run, because each failed run leaves the tree in
    // its own partial state.
    void Reset() {
        std::filesystem::remove_all(target);
        std::filesystem::create_directories(target);
        Put("patched.bin", oldPatched);
        Put("deleted.txt", "bye");
        Put("replaced.txt", "replace me");
        Put("readonly.txt", "ro old");
        // The read-only file is the case that an ordinary run must refuse and that an
        // all-or-nothing run can set aside through its journal.
        FileSetAttr(target + "readonly.txt", faReadOnly);
        // UpdateFailed is a global, so it is cleared here to let each run's result stand on its
        // own.
        UpdateFailed = false;
    }

    // Covers one change of each kind plus a patch of the read-only file; the folders New and
    // Folder for the added file do not exist beforehand.
    std::string MakeFaultUpdate(bool allOrNothing) {
        return MakeUpdate({PatchEntry("patched.bin", Span(oldPatched), Span(newPatched), kDate),
                           AddEntry("New\\Folder\\added.txt", Span(std::string("added")), kDate),
                           DeleteEntry("deleted.txt"),
                           ReplaceEntry("replaced.txt", Span(std::string("replacement")), kDate),
                           PatchEntry("readonly.txt", Span(std::string("ro old")),
                                      Span(std::string("ro new")), kDate)},
                          allOrNothing);
    }

    // Runs the update cleanly, then once per file operation with that operation failing.
    template <class Check>
    void ForEveryFailingOperation(const std::string& update, Check check) {
        Reset();
        faults::FailNthOperation(0);
        Run(update);
        // The clean run's operation count bounds the loop: n = 1 fails the first operation and n =
        // operations fails the last one.
        const std::int64_t operations = faults::OperationCount();
        ASSERT_GT(operations, 20);
        for (std::int64_t n = 1; n <= operations; ++n) {
            SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(operations));
            Reset();
            faults::FailNthOperation(n);
            Run(update);
            // Injection is turned off before the checks, so the checks' own calls to the file
            // layer run without a fault.
            faults::FailNthOperation(0);
            EXPECT_TRUE(TempFilesLeft().empty()) << ChangeLog.Text();
            check();
            // Stops at the first operation that breaks a check, which keeps the output to a single
            // trace.
            if (HasFailure()) {
                return;
            }
        }
    }

    // Long equal runs on either side of a small changed middle.
    const std::string oldPatched = std::string(20000, 'x') + "old middle" + std::string(20000, 'y');
    const std::string newPatched =
        std::string(20000, 'x') + "new middle!" + std::string(20000, 'y');
};

TEST_F(FaultInjectionTest, AllOrNothingRunLeavesTheOldOrTheNewTree) {
    const std::string update = MakeFaultUpdate(true);
    Reset();
    // before is the tree an aborted run must restore, and after is the tree a successful run must
    // produce; both come from fault-free runs.
    const Tree before = test::SnapshotTree(target);
    Run(update);
    ASSERT_FALSE(UpdateFailed) << ChangeLog.Text();
    const Tree after = test::SnapshotTree(target);
    ForEveryFailingOperation(update, [&] {
        const Tree now = test::SnapshotTree(target);
        // Under all or nothing no mixture is allowed: a run that failed must match before exactly,
        // and one that succeeded must match after exactly.
        if (UpdateFailed) {
            EXPECT_EQ(now, before) << ChangeLog.Text();
        } else {
            EXPECT_EQ(now, after) << ChangeLog.Text();
        }
    });
}

TEST_F(FaultInjectionTest, EachChangeOfAnOrdinaryRunIsWholeOrAbsent) {
    const std::string update = MakeFaultUpdate(false);
    // Per file: its content before and after the update ("" = absent).
    const std::map<std::string, std::pair<std::string, std::string>> states = {
        {"patched.bin", {oldPatched, newPatched}},
        {"New/Folder/added.txt", {"", "added"}},
        {"deleted.txt", {"bye", ""}},
        {"replaced.txt", {"replace me", "replacement"}},
        {"readonly.txt", {"ro old", "ro old"}},  // refused: read-only without a journal
    };
    ForEveryFailingOperation(update, [&] {
        std::map<std::string, std::string> present;
        for (const auto& [name, bytes] : test::SnapshotTree(target)) {
            // Snapshot names that end in '/' are folders, so only files go into the comparison.
            if (name.back() != '/') {
                present[name] = std::string(bytes.begin(), bytes.end());
            }
        }
        for (const auto& [name, state] : states) {
            // An absent file reads as "", which follows the table's convention for a file that
            // does not exist.
            const std::string now = present.count(name) ? present[name] : "";
            EXPECT_TRUE(now == state.first || now == state.second) << name << ": " << now;
            // Each expected name is erased as it is checked, so anything left over is a file that
            // no state allows, such as a stray copy.
            present.erase(name);
        }
        EXPECT_TRUE(present.empty()) << present.begin()->first;
        // A folder made for an add that did not happen is removed again.
        if (!FileExists(target + "New/Folder/added.txt")) {
            EXPECT_FALSE(DirectoryExists(target + "New"));
        }
    });
}

}  // namespace
}  // namespace upd
