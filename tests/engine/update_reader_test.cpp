/*
 * Tests how an update file's header is read and checked, separately from running it. The local
 * MakeUpdateFile builds the header field by field with a correct payload CRC. Check runs
 * ReadUpdateFileHeader and then CheckPayloadCrc and turns the outcome into one string, so each
 * test compares exact messages. The byte layout of a TFileChange record and the data length
 * implied by each action are checked as well.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/errors.h"
#include "engine/update_format.h"
#include "engine/update_reader.h"
#include "platform/exception.h"
#include "platform/file_stream.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

using test::Bytes;

// A header with the given label and flags, then the payload, with a correct payload CRC.
Bytes MakeUpdateFile(std::string_view label, const Bytes& payload, std::uint8_t allOrNothing = 0) {
    TUpdateFileHeader h;
    // Copies exactly kIdLabelSize bytes, so any label passed in must be at least that long.
    std::memcpy(h.IdLabel, label.data(), kIdLabelSize);
    SetShortString(h.OldVersion, kVersionLabelSize, "1.0");
    SetShortString(h.NewVersion, kVersionLabelSize, "2.0");
    h.AllOrNothing = allOrNothing;
    // The CRC covers only the payload, which is why header bytes can change without breaking it
    // (see LabelsAndFlagAreNotCoveredByTheCrc).
    h.PayloadCrc = CalcCrc32(payload.data(), payload.size());
    Bytes file(kHeaderSize);
    h.ToBytes(file.data());
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// Runs the header checks 1 to 6; gives "" when the file is accepted, else the message.
std::string Check(const std::string& name, TUpdateFileHeader* out = nullptr) {
    std::unique_ptr<TFileStream> stream;
    try {
        TUpdateFileHeader h = ReadUpdateFileHeader(name, stream);
        CheckPayloadCrc(*stream, h);
        // After both checks the stream sits at the first payload byte, offset 84, just past the
        // header.
        EXPECT_EQ(stream->Position(), 84);
        if (out != nullptr) {
            *out = h;
        }
        return "";
    } catch (const EUpdateFileError& e) {
        return "EUpdateFileError: " + e.Message();
    } catch (const Exception& e) {
        return "Exception: " + e.Message();
    }
}

TEST(UpdateFileHeader, AcceptsBothLabelsAndReadsTheFields) {
    test::TempDir dir;
    const Bytes payload = test::RandomBytes(100, 1);
    for (std::string_view label : {UpdateIdLabel, OldUpdateIdLabel}) {
        test::WriteFile(dir / "a.upd", MakeUpdateFile(label, payload, 2));
        TUpdateFileHeader h;
        EXPECT_EQ(Check(dir / "a.upd", &h), "");
        EXPECT_EQ(h.OldVersionText(), "1.0");
        EXPECT_EQ(h.NewVersionText(), "2.0");
        // The flag is read back as the raw byte 2 and is not normalized.
        EXPECT_EQ(h.AllOrNothing, 2);  // any value but 0 means all or nothing
    }
}

TEST(UpdateFileHeader, RefusalsCarryTheirExactMessages) {
    test::TempDir dir;
    const std::string name = dir / "u.upd";
    const Bytes good = MakeUpdateFile(UpdateIdLabel, test::RandomBytes(50, 2));
    const std::string reading = "EUpdateFileError: Error reading the changes in file\r\n   " + name;

    // Nothing has been written under this name yet, so the file is missing.
    EXPECT_EQ(Check(name), "EUpdateFileError: Can't find file containing changes\r\n   " + name);

    // Files of 10 and of 60 bytes both end before the header is complete, and both give the same
    // message as an unreadable file.
    test::WriteFile(name, Bytes(good.begin(), good.begin() + 10));
    EXPECT_EQ(Check(name), reading);

    test::WriteFile(name, Bytes(good.begin(), good.begin() + 60));
    EXPECT_EQ(Check(name), reading);

    Bytes lower = good;
    // Only the case of the first letter differs from the expected label, so the label comparison
    // respects case.
    std::memcpy(lower.data(), "zorvan-32  1.03", 15);
    test::WriteFile(name, lower);
    EXPECT_EQ(Check(name),
              "EUpdateFileError: The file\r\n   " + name +
                  "\r\nis not an Update File supported by this version of Update.\r\n"
                  "Expecting ID label \"Zorvan-32  1.03\" but found \"zorvan-32  1.03\" instead.");

    // A file that ends inside the payload CRC reports the stream's own error.
    test::WriteFile(name, Bytes(good.begin(), good.begin() + 82));
    EXPECT_EQ(Check(name), "Exception: Stream read error");

    Bytes corrupt = good;
    // Flips one bit ten bytes into the payload, which the header checks catch only through the
    // CRC.
    corrupt[84 + 10] ^= 1;
    test::WriteFile(name, corrupt);
    EXPECT_EQ(Check(name), "EUpdateFileError: Invalid changes. The Update File may be corrupt.");

    // A file held open by someone else cannot be read.
    test::WriteFile(name, good);
    // holder keeps the file open until the test ends, and Check then reports the same reading
    // message as for a cut-off file.
    auto holder = TFileStream::OpenRead(name);
    EXPECT_EQ(Check(name), reading);
}

TEST(UpdateFileHeader, LabelsAndFlagAreNotCoveredByTheCrc) {
    test::TempDir dir;
    Bytes file = MakeUpdateFile(UpdateIdLabel, test::RandomBytes(50, 3));
    // These bytes lie in the header outside the payload, so the file still passes even though they
    // change.
    file[16] = 'X';
    file[79] = 1;
    test::WriteFile(dir / "u.upd", file);
    EXPECT_EQ(Check(dir / "u.upd"), "");
}

TEST(UpdateFileHeader, OverlongLabelIsCutToItsField) {
    std::uint8_t field[32];
    std::memset(field, 'v', sizeof field);
    // The length byte 200 claims more characters than the 31 that follow it, so the text is cut to
    // the field.
    field[0] = 200;
    EXPECT_EQ(ShortStringText(field, sizeof field), std::string(31, 'v'));
}

TEST(FileChange, RecordLayoutIsLittleEndianAndPacked) {
    TFileChange c;
    SetShortString(c.FileName, sizeof c.FileName, "Sub\\File.txt");
    c.OldFingerprint = {0x11223344, 1, 0x55667788};
    c.NewFingerprint = {0xAABBCCDD, 0, 42};
    c.FileDate = 0x01020304;
    c.Action = actPatch;
    std::uint8_t raw[kFileChangeSize];
    c.ToBytes(raw);
    // Traced from this record: the length byte 12 counts "Sub\\File.txt" in a 256-byte name field;
    // the old fingerprint's three 32-bit words sit at 256, 260 and 264, the new one's at 268, 272
    // and 276, the date at 280 and the action at 284, each stored least significant byte first.
    EXPECT_EQ(raw[0], 12);
    EXPECT_EQ(raw[256], 0x44);
    EXPECT_EQ(raw[260], 1);
    EXPECT_EQ(raw[264], 0x88);
    EXPECT_EQ(raw[268], 0xDD);
    EXPECT_EQ(raw[276], 42);
    EXPECT_EQ(raw[280], 0x04);
    EXPECT_EQ(raw[284], actPatch);
    const TFileChange back = TFileChange::FromBytes(raw);
    EXPECT_EQ(back.FileNameText(), "Sub\\File.txt");
    EXPECT_EQ(back.OldFingerprint, c.OldFingerprint);
    EXPECT_EQ(back.NewFingerprint, c.NewFingerprint);
    EXPECT_EQ(back.FileDate, c.FileDate);
}

TEST(FileChange, DataLengthBehindEachAction) {
    TFileChange c;
    c.NewFingerprint.SizeLow = 77;
    c.Action = actAdd;
    // Add and replace carry the new content, so the new size gives the length, and delete carries
    // none. For a patch or an unknown action, the record alone does not give the length.
    EXPECT_EQ(KnownDataLength(c), 77);
    c.Action = actReplace;
    EXPECT_EQ(KnownDataLength(c), 77);
    c.Action = actDelete;
    EXPECT_EQ(KnownDataLength(c), 0);
    c.Action = actPatch;
    EXPECT_EQ(KnownDataLength(c), std::nullopt);
    c.Action = 7;
    EXPECT_EQ(KnownDataLength(c), std::nullopt);
}

}  // namespace
}  // namespace upd
