#include <gtest/gtest.h>

#include "engine/progress.h"
#include "tests/engine/engine_fixture.h"

namespace upd {
namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero) {
    struct Case {
        std::int32_t a, b, c, expected;
    };
    for (const Case& k : {Case{2, 100, 3, 67}, Case{1, 100, 200, 1}, Case{1, 100, 201, 0},
                          Case{-1, 100, 200, -1}, Case{1, 100, -200, -1}, Case{5, 100, 10, 50},
                          Case{2000000000, 100, 2100000000, 95}, Case{3, 100, 0, -1}}) {
        EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.expected) << k.a << "*" << k.b << "/" << k.c;
    }
}

class ProgressTest : public test::EngineTest {};

TEST_F(ProgressTest, BarsFollowTheirDenominators) {
    // Before any DiffProgress call only the general bar moves.
    ProgressDlg.SetTotal(200);
    EXPECT_EQ(front.generalBars, std::vector<int>({0}));
    ProgressDlg.SetCurrentCompleted(0);
    ProgressDlg.SetCompleted(100);
    EXPECT_TRUE(front.fileBars.empty());
    EXPECT_EQ(ProgressDlg.GeneralBar(), 50);
    EXPECT_EQ(front.yields, 2);  // the two setters yield; Total does not

    // DiffProgress(5, 0): no per-file bar, but the general bar counts the 5.
    DiffProgress(5, 0);
    EXPECT_TRUE(front.fileBars.empty());
    EXPECT_EQ(ProgressDlg.GeneralBar(), 53);  // (100 + 5) * 100 / 200 = 52.5
    DiffProgress(1, 3);
    EXPECT_EQ(front.fileBars.back(), 33);
    EXPECT_EQ(ProgressDlg.CurrentTotal, 3);

    // Past the total the bar is handed over 100; the view shows it full.
    ProgressDlg.SetCompleted(250);
    EXPECT_EQ(ProgressDlg.GeneralBar(), 126);

    // A total of 0 leaves the general bar where it was.
    const std::size_t before = front.generalBars.size();
    ProgressDlg.SetTotal(0);
    ProgressDlg.SetCompleted(10);
    EXPECT_EQ(front.generalBars.size(), before);
}

}  // namespace
}  // namespace upd
