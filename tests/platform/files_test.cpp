/*
 * Checks the file helpers the rest of the program relies on: telling files from folders, renaming
 * that refuses to replace a target, a read-only attribute mapped onto the owner's write
 * permission, unique temp-file names, path splitting, and DOS timestamps packed into 32 bits. It
 * also checks that failure injection counts operations and fails only the chosen one, and that
 * Windows-1252 text converts to UTF-8 and back. Each test works in its own TempDir, which deletes
 * the folder when it goes out of scope.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <regex>

#include "platform/codepage.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

TEST(Files, ExistsTellsFilesFromFolders) {
    test::TempDir dir;
    test::WriteFile(dir / "f", "x");
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(DirectoryExists(dir / "f"));
    // A folder is never reported as a file, and a missing name is neither.
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_TRUE(DirectoryExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir / "none"));
}

TEST(Files, RenameNeverReplaces) {
    test::TempDir dir;
    test::WriteFile(dir / "a", "A");
    test::WriteFile(dir / "b", "B");
    // The rename fails while "b" exists, and "b" keeps its content, so an existing file is never
    // overwritten.
    EXPECT_FALSE(RenameFile(dir / "a", dir / "b"));
    EXPECT_EQ(test::ReadFile(dir / "b"), test::ToBytes("B"));
    EXPECT_TRUE(RenameFile(dir / "a", dir / "c"));
    EXPECT_FALSE(FileExists(dir / "a"));
    EXPECT_EQ(test::ReadFile(dir / "c"), test::ToBytes("A"));
}

TEST(Files, ReadOnlyMarkKeepsWindowsSemantics) {
    test::TempDir dir;
    const std::string f = dir / "ro.txt";
    test::WriteFile(f, "x");
    // An ordinary writable file reports no attribute bits; 0 is also the value that clears the
    // mark below.
    EXPECT_EQ(FileGetAttr(f), 0);
    ASSERT_TRUE(FileSetAttr(f, faReadOnly));
    EXPECT_EQ(FileGetAttr(f), faReadOnly);
    // A read-only file can be renamed but not deleted.
    EXPECT_FALSE(DeleteFile(f));
    EXPECT_TRUE(FileExists(f));
    ASSERT_TRUE(RenameFile(f, dir / "moved.txt"));
    EXPECT_EQ(FileGetAttr(dir / "moved.txt"), faReadOnly);
    // Clearing the mark gives the owner write permission back.
    ASSERT_TRUE(FileSetAttr(dir / "moved.txt", 0));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "moved.txt").c_str(), &st), 0);
    // Clearing the attribute must restore S_IWUSR in the real mode bits, not only change what
    // FileGetAttr reports.
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_TRUE(DeleteFile(dir / "moved.txt"));
    // -1 is the result for a name that no longer exists.
    EXPECT_EQ(FileGetAttr(dir / "moved.txt"), -1);
}

TEST(Files, UniqueTempFileIsNewAndNamedLikeTheOriginal) {
    test::TempDir dir;
    const auto a = CreateUniqueTempFile(dir.Path(), "Update");
    const auto b = CreateUniqueTempFile(dir.Path(), "Update");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(FileExists(*a));
    // The name starts with the first three characters of the given prefix, followed by one to four
    // uppercase hex digits and ".TMP".
    EXPECT_TRUE(std::regex_match(ExtractFileName(*a), std::regex("Upd[0-9A-F]{1,4}\\.TMP")));
    // ExtractFileDir drops the trailing delimiter, while dir.Path() keeps one, hence the added
    // "/".
    EXPECT_EQ(ExtractFileDir(*a) + "/", dir.Path());
    // The folder must already exist; no file is created and the result is empty.
    EXPECT_FALSE(CreateUniqueTempFile(dir / "missing/", "Update"));
}

TEST(Files, PathHelpers) {
    EXPECT_EQ(IncludeTrailingDelimiter("/a/b"), "/a/b/");
    EXPECT_EQ(IncludeTrailingDelimiter("/"), "/");
    EXPECT_EQ(ExtractFileDir("/a/b/c.upd"), "/a/b");
    EXPECT_EQ(ExtractFileName("/a/b/c.upd"), "c.upd");
    EXPECT_EQ(ChangeFileExt("/a/Patch005.upd", ".log"), "/a/Patch005.log");
    // The dot in the folder name is not taken as an extension, so ".err" is appended.
    EXPECT_EQ(ChangeFileExt("/a.d/Patch", ".err"), "/a.d/Patch.err");
}

TEST(DosTime, RoundTripsThroughTheFileSystem) {
    test::TempDir dir;
    test::WriteFile(dir / "f", "x");
    // 2021-06-15 13:45:30 local time.
    const std::uint32_t dos = ((41u << 9 | 6u << 5 | 15u) << 16) | (13u << 11 | 45u << 5 | 15u);
    ASSERT_TRUE(FileSetDate(dir / "f", dos));
    EXPECT_EQ(static_cast<std::uint32_t>(FileAge(dir / "f")), dos);
    // Month 13 and February 30th name no time; the file keeps its date.
    EXPECT_FALSE(FileSetDate(dir / "f", (41u << 9 | 13u << 5 | 1u) << 16));
    EXPECT_FALSE(FileSetDate(dir / "f", (41u << 9 | 2u << 5 | 30u) << 16));
    EXPECT_EQ(static_cast<std::uint32_t>(FileAge(dir / "f")), dos);
    // Odd seconds fall to the two-second grain.
    EXPECT_EQ(UnixToDosDateTime(*DosDateTimeToUnix(dos) + 1), dos);
    EXPECT_FALSE(UnixToDosDateTime(0));  // 1970 lies before the DOS epoch
}

TEST(FaultInjection, FailsExactlyTheNthOperation) {
    test::TempDir dir;
    // Counting starts here, so the second CreateDir below is the one that fails.
    faults::FailNthOperation(2);
    EXPECT_TRUE(CreateDir(dir / "one"));
    EXPECT_FALSE(CreateDir(dir / "two"));
    EXPECT_TRUE(CreateDir(dir / "three"));
    // The failed call still counts as an operation.
    EXPECT_EQ(faults::OperationCount(), 3);
    // 0 turns injection off, and the name refused before can now be created.
    faults::FailNthOperation(0);
    EXPECT_TRUE(CreateDir(dir / "two"));
}

TEST(Codepage, Windows1252RoundTrips) {
    std::string all;
    // Every byte value except 0 is included, so the round trip covers the whole code page.
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80\xE9"), "\u20AC\u00E9");
    EXPECT_EQ(Utf8ToCp1252("Caf\u00E9 \u2122"), "Caf\xE9 \x99");
    // A character with no code-page byte, a truncated UTF-8 sequence and a character outside the
    // BMP each give an empty result.
    EXPECT_FALSE(Utf8ToCp1252("\u4E2D"));  // not in the code page
    EXPECT_FALSE(Utf8ToCp1252("\xC3"));    // cut short
    EXPECT_FALSE(Utf8ToCp1252("\xF0\x9F\x98\x80"));
}

}  // namespace
}  // namespace upd
