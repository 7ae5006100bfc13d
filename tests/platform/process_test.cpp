#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

TEST(Process, CommandLineIsSplitAsTheOriginalPlatformDoes) {
    test::TempDir dir;
    const std::string spaced = dir / "my tool";
    test::WriteFile(spaced, "x");
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"prog", {"prog"}},
        {"  prog a  b ", {"prog", "a", "b"}},
        {"\"/opt/my app/run\" -x \"two words\"", {"/opt/my app/run", "-x", "two words"}},
        // The whole text is the program when it names a file, blanks and all.
        {spaced, {spaced}},
        {spaced + "x", {dir / "my", "toolx"}},
        {"p a\\\"b c\\\\\"d e\"", {"p", "a\"b", "c\\d e"}},
        {"p a\\b \"x\"\"y\"", {"p", "a\\b", "x\"y"}},
        {"\"unterminated", {"unterminated"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
    }
}

TEST(Process, StartsWithoutAShellAndWaitsOnlyWhenAsked) {
    test::TempDir dir;
    const std::string marker = dir / "ran";
    // Shell characters in an argument reach the program as they are.
    const std::string script = dir / "write";
    test::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$2\"\nexit 3\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);

    const auto started = StartProcess("\"" + script + "\" \"a;b $(x)\" \"" + marker + "\"", true);
    EXPECT_TRUE(started.Created);
    EXPECT_EQ(started.ExitStatus, 3);
    EXPECT_EQ(test::ReadFile(marker), test::ToBytes("a;b $(x)"));

    // A bare name is looked up in the current directory first.
    const std::string previous = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(dir.Path()));
    const auto bare = StartProcess("write bare second", true);
    ASSERT_TRUE(SetCurrentDir(previous));
    EXPECT_TRUE(bare.Created);
    EXPECT_EQ(test::ReadFile(dir / "second"), test::ToBytes("bare"));

    // Not waiting: the program is still running when the start returns.
    const std::string late = dir / "late";
    EXPECT_TRUE(
        StartProcess("/bin/sh -c \"sleep 1; touch '" + late + "' 2>/dev/null\"", false).Created);
    EXPECT_FALSE(FileExists(late));
}

TEST(Process, ProgramsThatCannotRunAreNotCreated) {
    test::TempDir dir;
    test::WriteFile(dir / "plain", "not a program");
    for (const std::string& line : {dir / "missing", dir / "plain", dir.Path(),
                                    std::string("no-such-program-xyz"), std::string("")}) {
        EXPECT_FALSE(StartProcess(line, true).Created) << line;
    }
}

}  // namespace
}  // namespace upd
