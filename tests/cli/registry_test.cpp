/*
 * Drives the tool's registry commands with the store kept in a temporary folder. A value set in
 * the default store reads back under a key spelled in a different case, and the --user store is
 * kept apart from the default one. A key with an empty part fails with exit code 1, and a missing
 * argument gives exit code 2.
 */
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace upd {
namespace {

TEST(CliRegistry, SetsAndGetsCountersInEitherStore) {
    test::TempDir dir;
    const std::string cli = "UPDATE_REGISTRY_DIR='" + dir.Path() + "' " + UPDATE_CLI_PATH;
    std::string out;
    EXPECT_EQ(test::RunCommand(cli + " registry set 'Software\\Example\\Level' 003", &out), 0)
        << out;
    EXPECT_EQ(test::RunCommand(cli + " registry get 'SOFTWARE\\example\\level'", &out), 0);
    EXPECT_EQ(out, "003\n");
    EXPECT_EQ(test::RunCommand(cli + " registry get --user 'Software\\Example\\Level'", &out), 0);
    // A value that was never set prints as an empty line.
    EXPECT_EQ(out, "\n");
    EXPECT_EQ(test::RunCommand(cli + " registry set --user 'Software\\Example\\Level' 9", &out), 0);
    EXPECT_EQ(test::RunCommand(cli + " registry get 'Software\\Example\\Level'", &out), 0);
    EXPECT_EQ(out, "003\n");

    EXPECT_EQ(test::RunCommand(cli + " registry set 'Bad\\\\Key\\Level' 1", &out), 1);
    EXPECT_NE(out.find("Failed to set data for 'Level'"), std::string::npos) << out;
    EXPECT_EQ(test::RunCommand(cli + " registry get", &out), 2);
}

}  // namespace
}  // namespace upd
