/*
 * Runs the tool's batch mode end to end in a temporary folder. Three numbered update files each
 * replace readme.txt with 'version n' and add addedN.txt. One batch call must apply them in order
 * to the target folder, store the counter it reached under a registry key kept in
 * UPDATE_REGISTRY_DIR, and start a shell script named without a folder. A second call with nothing
 * newer must fail with exit code 1 and a fixed message, and a call missing arguments must fail
 * with exit code 2.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "builder/update_writer.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

TEST(CliBatch, AppliesASequenceKeepsTheCounterAndStartsTheProgram) {
    test::TempDir dir;
    ASSERT_TRUE(CreateDir(dir / "updates"));
    ASSERT_TRUE(CreateDir(dir / "target"));
    for (int n = 1; n <= 3; ++n) {
        const std::string text = "version " + std::to_string(n);
        TUpdateFileOptions options;
        options.NewVersion = std::to_string(n);
        const auto payload = SerializePayload(
            {ReplaceEntry("readme.txt", test::ToBytes(text), 0x5A210000),
             AddEntry("added" + std::to_string(n) + ".txt", test::ToBytes(text), 0x5A210000)});
        SaveFile(dir / ("updates/Data00" + std::to_string(n) + ".upd"),
                 MakeUpdateFile(options, payload));
    }
    test::WriteFile(dir / "target/readme.txt", "version 0");
    // The script proves it was started by writing 'started' into its working folder, which is the
    // test folder because the command begins with cd.
    test::WriteFile(dir / "program", "#!/bin/sh\necho started > started\n");
    ::chmod((dir / "program").c_str(), 0755);

    // Run from the test folder, naming the program without a folder.
    const std::string cli = "cd '" + dir.Path() + "' && UPDATE_REGISTRY_DIR='" + dir.Path() +
                            "registry' " + UPDATE_CLI_PATH;
    const std::string batch =
        cli + " batch 'updates/Data???.upd' target " + "'Software\\Example\\Level' program";
    std::string out;
    EXPECT_EQ(test::RunCommand(batch, &out), 0) << out;
    EXPECT_EQ(test::ReadFile(dir / "target/readme.txt"), test::ToBytes("version 3"));
    for (const char* name : {"added1.txt", "added3.txt", "Data001.log", "Data003.log"}) {
        EXPECT_TRUE(FileExists(dir / "target/" + name)) << name;
    }
    // The stored counter is '003', the digits of Data003.upd, and not the file's label '3'.
    EXPECT_EQ(test::RunCommand(cli + " registry get 'Software\\Example\\Level'", &out), 0);
    EXPECT_EQ(out, "003\n");
    // The program may start after the tool has exited, so the test waits up to 250 × 20 ms = 5 s
    // for the script's mark.
    for (int i = 0; i < 250 && !FileExists(dir / "started"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(FileExists(dir / "started"));

    // Again: nothing newer, said on standard error, and exit code 1.
    EXPECT_EQ(test::RunCommand(batch, &out), 1);
    EXPECT_EQ(out, "Error: There is no newer .Upd-file than:\nupdates/Data003.Upd\n");

    EXPECT_EQ(test::RunCommand(cli + " batch 'updates/Data???.upd'", &out), 2);
}

}  // namespace
}  // namespace upd
