/*
 * Builds raw change records by hand, packs them with the LH5 encoder behind a header, and checks
 * the list command's output. Each record gets a line with its action, name, fingerprints, date and
 * data size, followed by a summary count and a note about trailing bytes too short for a record.
 * Walks that leave the payload, a broken compressed stream and a file shorter than a header must
 * be refused with exit code 1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "builder/lh5_encoder.h"
#include "codec/aCRC32.h"
#include "engine/update_format.h"
#include "platform/dos_time.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

using test::Bytes;

void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Encodes a value as four little-endian bytes.
Bytes Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// Every record gets the same old fingerprint (CRC 11223344, size 10), so the old-fingerprint text
// can be checked once.
Bytes Record(const std::string& name, std::uint8_t action, std::uint32_t newSize,
             std::uint32_t date = 0) {
    TFileChange c;
    SetShortString(c.FileName, sizeof c.FileName, name);
    c.OldFingerprint = {0x11223344, 0, 10};
    c.NewFingerprint = {0xAABBCCDD, 0, newSize};
    c.FileDate = date;
    c.Action = action;
    Bytes b(kFileChangeSize);
    c.ToBytes(b.data());
    return b;
}

// An update file around the unpacked payload; stream replaces the encoder's output if given.
Bytes UpdateFile(const Bytes& changes, const Bytes* stream = nullptr) {
    // The payload starts with the unpacked length, followed by the compressed stream, and the
    // header CRC covers both.
    Bytes payload = Le32(static_cast<std::uint32_t>(changes.size()));
    Append(payload, stream ? *stream : Lh5Encode(changes));
    TUpdateFileHeader h;
    std::memcpy(h.IdLabel, UpdateIdLabel.data(), kIdLabelSize);
    SetShortString(h.OldVersion, kVersionLabelSize, "1.0");
    SetShortString(h.NewVersion, kVersionLabelSize, "1.1");
    h.PayloadCrc = CalcCrc32(payload.data(), payload.size());
    Bytes file(kHeaderSize);
    h.ToBytes(file.data());
    Append(file, payload);
    return file;
}

int List(const test::TempDir& dir, const Bytes& file, std::string* out) {
    test::WriteFile(dir / "x.upd", file);
    // Standard error is merged into the output so the refusal messages can be matched.
    return test::RunCommand(std::string(UPDATE_CLI_PATH) + " list " + dir / "x.upd 2>&1", out);
}

TEST(CliList, ListsEveryRecordAndSkipsTheirData) {
    test::TempDir dir;
    const std::uint32_t date = *UnixToDosDateTime(std::time(nullptr));
    Bytes changes = Record("sub\\patched.exe", actPatch, 5000, date);
    // The patch length counts its own 4 bytes plus the bytes after it: 4 + 6 = 10, followed by 10
    // bytes, listed as 14 bytes of data.
    Append(changes, Le32(4 + 6));
    Append(changes, test::ToBytes("diff..CRC!"));
    Append(changes, Record("caf\xE9.txt", actAdd, 7000));
    Append(changes, test::RandomBytes(7000, 3));
    Append(changes, Record("gone.dll", actDelete, 0));
    Append(changes, Record("empty.txt", actReplace, 0));
    Append(changes, Record("future", 9, 0));
    // Action 9 is unknown, so its data carries a 4-byte length: 4 + 3 = 7 bytes in all.
    Append(changes, Le32(3));
    Append(changes, test::ToBytes("abc"));
    Append(changes, Bytes(100, 0));  // too short for a record: ignored

    std::string out;
    ASSERT_EQ(List(dir, UpdateFile(changes), &out), 0) << out;
    for (const char* text :
         {"patch    sub\\patched.exe", "data 14 bytes", "add      caf\u00E9.txt",
          "new AABBCCDD/7000", "data 7000 bytes", "delete   gone.dll", "replace  empty.txt",
          "action 9 future", "data 7 bytes", "old 11223344/10",
          "5 records: 1 patch 1 add 1 delete 1 replace 1 of action 9", "the last 100 ignored"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    }
    // The date is expected in local time in this format, so the check holds in any time zone.
    char when[32];
    const std::time_t t = *DosDateTimeToUnix(date);
    std::tm local{};
    localtime_r(&t, &local);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_NE(out.find(when), std::string::npos) << out;
}

TEST(CliList, RefusesWalksThatLeaveThePayloadAndBadStreams) {
    test::TempDir dir;
    Bytes pastEnd = Record("big", actAdd, 1000);
    // The add record promises 1000 bytes of data, but only 999 follow.
    Append(pastEnd, Bytes(999, 1));
    Bytes backwards = Record("p", actPatch, 1);
    // The patch length is near 2^32, far beyond the 300 bytes that follow it.
    Append(backwards, Le32(static_cast<std::uint32_t>(-289)));
    Append(backwards, Bytes(300, 0));
    Bytes cutLength = Record("p", 7, 1);
    // Action 7 needs a 4-byte length, but only 3 bytes remain.
    Append(cutLength, Bytes(3, 0));
    const Bytes badTables(64, 0xFF);

    // The last file keeps a valid length of 500 but replaces the compressed stream with 64 bytes
    // of 0xFF.
    for (const Bytes& file : {UpdateFile(pastEnd), UpdateFile(backwards), UpdateFile(cutLength),
                              UpdateFile(Bytes(500, 0), &badTables)}) {
        std::string out;
        EXPECT_EQ(List(dir, file, &out), 1) << out;
        EXPECT_NE(out.find("Invalid changes. The Update File may be corrupt."), std::string::npos)
            << out;
    }
    std::string out;
    // A five-byte file is too short to hold a header.
    EXPECT_EQ(List(dir, test::ToBytes("short"), &out), 1);
    EXPECT_NE(out.find("Error reading the changes in file"), std::string::npos) << out;
}

}  // namespace
}  // namespace upd
