// The record writer: names and labels as the format stores them, the refusals, the payload's
// framing and the header with its payload CRC.
#include "builder/update_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "builder/tree_builder.h"
#include "engine/update_reader.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

using test::Bytes;

// Reads four bytes as a little-endian value; the top byte is widened first because shifting a
// promoted int left by 24 could reach its sign bit. The bytes 07 00 00 00 give 7.
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

// Names arrive as UTF-8 and are stored in Windows-1252, and the 255-byte limit applies to the
// stored form. 254 'n' plus 'é' is 256 UTF-8 bytes but only 255 stored bytes, so it is accepted;
// 255 'n' plus 'é' stores 256 bytes and is refused. Text with no Windows-1252 form and malformed
// UTF-8 are refused as well.
TEST(Writer, NamesAreStoredAsWindows1252OrRefused) {
    struct Row {
        std::string Name;
        bool Accepted;
        std::string Stored;
    };
    const Row rows[] = {
        {"readme.txt", true, "readme.txt"},
        {"sub\\dir\\caf\xC3\xA9.dat", true, "sub\\dir\\caf\xE9.dat"},
        {"euro\xE2\x82\xAC", true, "euro\x80"},
        {std::string(255, 'n'), true, std::string(255, 'n')},
        {std::string(256, 'n'), false, ""},
        {std::string(254, 'n') + "\xC3\xA9", true, std::string(254, 'n') + "\xE9"},
        {std::string(255, 'n') + "\xC3\xA9", false, ""},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", false, ""},  // no Windows-1252 form
        {"bad\xFFutf8", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // A refused name must fail both through the generic record maker and through the delete
        // helper, so neither path skips the name check.
        if (!row.Accepted) {
            EXPECT_THROW(MakeChange(actDelete, row.Name), EBuildError);
            EXPECT_THROW(DeleteEntry(row.Name), EBuildError);
            continue;
        }
        const TFileChange change = MakeChange(actAdd, row.Name);
        // FileNameText gives the stored Windows-1252 bytes without converting them back, so 'é'
        // compares as the single byte E9.
        EXPECT_EQ(change.FileNameText(), row.Stored);
        EXPECT_EQ(change.Action, actAdd);
    }
}

// Each refusal message carries the limit that was broken. For version labels the limit is 31 bytes
// and the message names the label; a 3-byte UTF-8 character with no Windows-1252 form is refused
// even though it is short enough.
TEST(Writer, RefusalsNameTheOffendingText) {
    try {
        MakeChange(actAdd, std::string(300, 'x'));
        FAIL() << "a 300-byte name was accepted";
    } catch (const EBuildError& e) {
        EXPECT_NE(std::string(e.what()).find("longer than 255 bytes"), std::string::npos);
    }
    TUpdateFileOptions options;
    options.NewVersion = std::string(32, 'v');
    try {
        MakeUpdateFile(options, {});
        FAIL() << "a 32-byte label was accepted";
    } catch (const EBuildError& e) {
        EXPECT_NE(std::string(e.what()).find("new version label"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("longer than 31 bytes"), std::string::npos);
    }
    options.NewVersion = "\xE6\x97\xA5";
    EXPECT_THROW(MakeUpdateFile(options, {}), EBuildError);
    options.NewVersion = std::string(31, 'v');
    EXPECT_NO_THROW(MakeUpdateFile(options, {}));
}

TEST(Writer, EntriesCarryFingerprintsAndTheirActionsData) {
    const Bytes oldContent = test::RandomBytes(5000, 1);
    Bytes newContent = oldContent;
    newContent[2500] ^= 1;
    const Bytes added = test::ToBytes("hello");
    const Bytes unknownData = test::ToBytes("xyz");

    const std::vector<TPayloadEntry> entries = {
        PatchEntry("a.bin", oldContent, newContent, 0x11112222),
        AddEntry("b.txt", added, 0x33334444),
        DeleteEntry("c.txt"),
        ReplaceEntry("d.txt", {}, 0x55556666),
        UnknownEntry(9, "e.txt", unknownData),
    };
    const Bytes payload = SerializePayload(entries);

    // Walk the payload as a reader does.
    std::size_t pos = 0;
    std::vector<TFileChange> seen;
    // A record is followed either by data whose length the record implies (KnownDataLength) or by
    // a 4-byte little-endian length and that many bytes. For action 9 with 'xyz' the walk advances
    // 4 + 3 = 7. The loop ends once less than a whole record remains.
    while (payload.size() - pos >= kFileChangeSize) {
        const TFileChange change = TFileChange::FromBytes(payload.data() + pos);
        pos += kFileChangeSize;
        seen.push_back(change);
        if (const auto known = KnownDataLength(change)) {
            pos += static_cast<std::size_t>(*known);
        } else {
            pos += 4 + Le32(payload.data() + pos);
        }
    }
    // The walk must land exactly on the payload's end, so no entry may write more or less than its
    // framing says.
    EXPECT_EQ(pos, payload.size());
    ASSERT_EQ(seen.size(), 5u);

    const TFileChange& patch = seen[0];
    EXPECT_EQ(patch.Action, actPatch);
    EXPECT_EQ(patch.OldFingerprint, FingerprintOf(oldContent));
    EXPECT_EQ(patch.NewFingerprint, FingerprintOf(newContent));
    EXPECT_EQ(patch.FileDate, 0x11112222u);
    const Bytes& patchData = entries[0].Data;
    // Patch data is a 4-byte length L, then L - 4 bytes of difference stream, then that stream's
    // CRC, so the whole entry takes 4 + L bytes.
    const std::uint32_t diffSize = Le32(patchData.data());
    ASSERT_EQ(patchData.size(), 4 + diffSize);
    EXPECT_EQ(Le32(patchData.data() + diffSize), CalcCrc32(patchData.data() + 4, diffSize - 4));
    // One flipped bit in 5000 random bytes must give a small difference rather than a copy of the
    // file.
    EXPECT_LT(diffSize, 200u);

    EXPECT_EQ(seen[1].Action, actAdd);
    // An added file's new fingerprint is the CRC and size of its content, here the 5 bytes of
    // 'hello'.
    EXPECT_EQ(seen[1].NewFingerprint, (TFileFingerprint{CalcCrc32("hello", 5), 0, 5}));
    EXPECT_EQ(seen[1].FileDate, 0x33334444u);
    EXPECT_EQ(seen[2].Action, actDelete);
    EXPECT_EQ(seen[2].FileNameText(), "c.txt");
    EXPECT_EQ(seen[3].Action, actReplace);
    // Empty content fingerprints as all zeros, because the CRC of zero bytes is 0.
    EXPECT_EQ(seen[3].NewFingerprint, (TFileFingerprint{0, 0, 0}));
    EXPECT_EQ(seen[4].Action, 9);
    // The data of an unknown action is written behind a 4-byte length: first 3, then 'xyz'.
    EXPECT_TRUE(entries[4].Data == (Bytes{3, 0, 0, 0, 'x', 'y', 'z'}));
}

TEST(Writer, DeliberatelyWrongPatchDataIsWrittenAsGiven) {
    const Bytes stream = {1, 2, 3};
    const TFileFingerprint f{7, 0, 9};
    const TPayloadEntry entry = PatchEntryFromStream("x", f, f, 0, stream, 0xDEADBEEF);
    // The given CRC is written unchanged: the length 7 (3 stream bytes + 4), then the stream, then
    // 0xDEADBEEF in little-endian order.
    EXPECT_TRUE(entry.Data == (Bytes{7, 0, 0, 0, 1, 2, 3, 0xEF, 0xBE, 0xAD, 0xDE}));
    const TPayloadEntry honest = PatchEntryFromStream("x", f, f, 0, stream);
    // Without a CRC argument, the trailing CRC is computed over the stream and sits at offset 4 +
    // 3 = 7.
    EXPECT_EQ(Le32(honest.Data.data() + 7), CalcCrc32(stream.data(), stream.size()));
}

TEST(Writer, UpdateFilesPassTheReadersChecks) {
    test::TempDir dir;
    const Bytes payload = SerializePayload({DeleteEntry("gone.txt")});
    // Both ID labels must give headers the reader accepts: the payload length sits at
    // kPayloadOffset and the payload CRC matches what was saved.
    for (const bool oldFormat : {false, true}) {
        TUpdateFileOptions options;
        options.IdLabel = std::string(oldFormat ? OldUpdateIdLabel : UpdateIdLabel);
        options.OldVersion = "1.0";
        options.NewVersion = "2.0 \xC3\xA9";
        options.AllOrNothing = 1;
        const Bytes file = MakeUpdateFile(options, payload);
        EXPECT_EQ(Le32(file.data() + kPayloadOffset), payload.size());
        const std::string path = dir / "x.upd";
        SaveFile(path, file);
        EXPECT_TRUE(test::ReadFile(path) == file);

        std::unique_ptr<TFileStream> stream;
        TUpdateFileHeader header = ReadUpdateFileHeader(path, stream);
        EXPECT_EQ(header.IdLabelText(), options.IdLabel);
        EXPECT_EQ(header.OldVersionText(), "1.0");
        // A label given in UTF-8 reads back in its stored Windows-1252 form.
        EXPECT_EQ(header.NewVersionText(), "2.0 \xE9");
        EXPECT_EQ(header.AllOrNothing, 1);
        EXPECT_NO_THROW(CheckPayloadCrc(*stream, header));
    }
}

TEST(Writer, UpdateFilesUnpackToTheirPayload) {
    Bytes text;
    for (int i = 0; text.size() < 50000; ++i) {
        const std::string line = "line " + std::to_string(i % 700) + " of the payload\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // The payloads are empty, one byte, random, and highly repetitive (700 lines cycled to at
    // least 50000 bytes). For each one, flipping a bit in the file's last byte must make unpacking
    // fail.
    const Bytes payloads[] = {{}, test::ToBytes("x"), test::RandomBytes(20000, 3), text};
    for (const Bytes& payload : payloads) {
        SCOPED_TRACE(payload.size());
        Bytes file = MakeUpdateFile({}, payload);
        EXPECT_TRUE(UnpackUpdateFile(file) == payload);
        file.back() ^= 0x10;
        EXPECT_THROW(UnpackUpdateFile(file), EBuildError);
    }
}

}  // namespace
}  // namespace upd
