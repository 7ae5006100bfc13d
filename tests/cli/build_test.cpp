// update-cli build: options reach the header, bad usage and refusals leave no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace upd {
namespace {

namespace fs = std::filesystem;

// The old tree holds a.txt and the new tree holds sub/b.txt, so the build must report one addition
// and one deletion.
TEST(CliBuild, WritesTheHeaderAsAskedAndRefusesWithoutOutput) {
    test::TempDir dir;
    fs::create_directories(dir / "old");
    fs::create_directories(dir / "new/sub");
    test::WriteFile(dir / "old/a.txt", std::string("one"));
    test::WriteFile(dir / "new/sub/b.txt", std::string("two"));
    const std::string cli = UPDATE_CLI_PATH;
    // Joined with append: GCC 12 warns falsely on chains of string "+".
    std::string trees = " ";
    // The two tree paths are joined with spaces on both sides, so each command only needs an
    // output path appended.
    trees.append(dir / "old").append(" ").append(dir / "new").append(" ");

    std::string out;
    ASSERT_EQ(test::RunCommand(cli + " build" + trees + dir / "a.upd" +
                                   " --old-version 'Caf\xC3\xA9 1' --new-version 2 "
                                   "--all-or-nothing --old-format",
                               &out),
              0)
        << out;
    EXPECT_NE(out.find("1 added, 1 deleted"), std::string::npos) << out;
    EXPECT_EQ(test::RunCommand(cli + " info " + dir / "a.upd", &out), 0);
    EXPECT_NE(out.find("Zorvan-32  1.02"), std::string::npos) << out;
    EXPECT_NE(out.find("Caf\xC3\xA9 1"), std::string::npos) << out;
    EXPECT_NE(out.find("All or nothing: yes"), std::string::npos) << out;

    ASSERT_EQ(test::RunCommand(cli + " build" + trees + dir / "b.upd", &out), 0) << out;
    EXPECT_EQ(test::RunCommand(cli + " info " + dir / "b.upd", &out), 0);
    EXPECT_NE(out.find("Zorvan-32  1.03"), std::string::npos) << out;
    EXPECT_NE(out.find("All or nothing: no"), std::string::npos) << out;

    // A 32-byte label is a refusal with exit code 1. An unknown option, a missing output path and
    // an option without its value are usage errors with exit code 2. None of these may leave c.upd
    // behind.
    EXPECT_EQ(
        test::RunCommand(
            cli + " build" + trees + dir / "c.upd --old-version " + std::string(32, 'v'), &out),
        1);
    EXPECT_NE(out.find("longer than 31 bytes"), std::string::npos) << out;
    EXPECT_EQ(test::RunCommand(cli + " build" + trees + dir / "c.upd --bogus", &out), 2);
    EXPECT_EQ(test::RunCommand(cli + " build" + trees, &out), 2);
    EXPECT_EQ(test::RunCommand(cli + " build" + trees + dir / "c.upd --new-version", &out), 2);
    EXPECT_FALSE(fs::exists(dir / "c.upd"));
}

}  // namespace
}  // namespace upd
