/*
 * Writes an update file by hand with the older ID label, a Windows-1252 old version label, the
 * all-or-nothing flag and the CRC of a random payload. It then checks what the info command
 * prints: the label converted to UTF-8, the flag, and that the CRC matches. A corrupted payload, a
 * missing file and a missing argument must give exit codes 1, 1 and 2.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "codec/aCRC32.h"
#include "engine/update_format.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

TEST(CliInfo, PrintsTheHeaderOrTheRefusal) {
    test::TempDir dir;
    test::Bytes payload = test::RandomBytes(30, 4);
    TUpdateFileHeader h;
    std::memcpy(h.IdLabel, OldUpdateIdLabel.data(), kIdLabelSize);
    SetShortString(h.OldVersion, kVersionLabelSize, "Caf\xE9 1");
    SetShortString(h.NewVersion, kVersionLabelSize, "2");
    h.AllOrNothing = 1;
    h.PayloadCrc = CalcCrc32(payload.data(), payload.size());
    test::Bytes file(kHeaderSize);
    h.ToBytes(file.data());
    file.insert(file.end(), payload.begin(), payload.end());
    test::WriteFile(dir / "a.upd", file);

    std::string out;
    EXPECT_EQ(test::RunCommand(std::string(UPDATE_CLI_PATH) + " info " + dir / "a.upd", &out), 0);
    EXPECT_NE(out.find("Zorvan-32  1.02"), std::string::npos) << out;
    EXPECT_NE(out.find("Caf\u00E9 1"), std::string::npos) << out;
    EXPECT_NE(out.find("All or nothing: yes"), std::string::npos) << out;
    EXPECT_NE(out.find("matches"), std::string::npos) << out;

    // Flipping the last payload byte breaks only the payload CRC and leaves the header readable.
    file.back() ^= 0xFF;
    test::WriteFile(dir / "a.upd", file);
    EXPECT_EQ(test::RunCommand(std::string(UPDATE_CLI_PATH) + " info " + dir / "a.upd", &out), 1);
    EXPECT_NE(out.find("Invalid changes. The Update File may be corrupt."), std::string::npos);

    EXPECT_EQ(test::RunCommand(std::string(UPDATE_CLI_PATH) + " info " + dir / "none.upd", &out),
              1);
    EXPECT_NE(out.find("Can't find file containing changes"), std::string::npos);
    EXPECT_EQ(test::RunCommand(std::string(UPDATE_CLI_PATH) + " --version", &out), 0);
    EXPECT_EQ(test::RunCommand(std::string(UPDATE_CLI_PATH) + " info", &out), 2);
}

}  // namespace
}  // namespace upd
