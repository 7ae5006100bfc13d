/*
 * Checks the stream classes: a TMemoryStream that grows on writes and zero-fills gaps, Read that
 * returns short counts, and ReadBuffer and CopyFrom that throw EReadError when too few bytes
 * remain. It also checks TFileStream opened by Create or OpenRead, the exception type and message
 * for each failed open, and exclusive opening that refuses a file already held open, whether by
 * this process or by another process through flock.
 */
#include <gtest/gtest.h>

#include "platform/exception.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

using test::Bytes;

TEST(MemoryStream, ReadsWritesAndSeeks) {
    TMemoryStream s;
    s.Write("hello world", 11);
    EXPECT_EQ(s.Size(), 11);
    EXPECT_EQ(s.Position(), 11);
    s.SetPosition(6);
    char buf[16] = {};
    // Read returns the 5 bytes left after position 6 rather than failing, and 0 once at the end.
    EXPECT_EQ(s.Read(buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(s.Read(buf, sizeof buf), 0u);
    // Writing past the end grows the stream; writing inside overwrites.
    s.SetPosition(0);
    s.Write("J", 1);
    s.SetPosition(13);
    s.Write("!", 1);
    EXPECT_EQ(s.Size(), 14);
    EXPECT_EQ(s.Bytes()[0], 'J');
    // Writing at 13 in an 11-byte stream fills bytes 11 and 12 with zeros, giving size 14.
    EXPECT_EQ(s.Bytes()[11], 0);
}

TEST(MemoryStream, ReadBufferFailsWithStreamReadError) {
    TMemoryStream s(Bytes{1, 2, 3});
    std::uint8_t buf[4];
    try {
        s.ReadBuffer(buf, 4);
        // ReadBuffer must throw, because only 3 of the 4 requested bytes exist.
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
}

TEST(Stream, CopyFromCopiesExactlyOrFails) {
    // 3 << 20 is 3,145,728 random bytes with seed 1, which is large enough to need more than one
    // buffer when copying.
    TMemoryStream source(test::RandomBytes(3 << 20, 1));
    TMemoryStream dest;
    source.SetPosition(10);
    // Copying from position 10 stops 10 bytes before the source end and writes from dest's current
    // position.
    dest.CopyFrom(source, (3 << 20) - 20);
    EXPECT_EQ(dest.Size(), (3 << 20) - 20);
    EXPECT_TRUE(std::equal(dest.Bytes().begin(), dest.Bytes().end(), source.Bytes().begin() + 10));
    dest.CopyFrom(source, 0);  // nothing
    EXPECT_EQ(dest.Size(), (3 << 20) - 20);
    // The source now sits 10 bytes from its end, so asking for 11 throws instead of copying a
    // partial block.
    EXPECT_THROW(dest.CopyFrom(source, 11), EReadError);
}

TEST(FileStream, CreateWriteReopenRead) {
    test::TempDir dir;
    const std::string name = dir / "a.bin";
    {
        auto f = TFileStream::Create(name);
        f->Write("abcdef", 6);
        EXPECT_EQ(f->Size(), 6);
        f->SetPosition(2);
        char two[2];
        // A stream made by Create can be read back as well as written.
        f->ReadBuffer(two, 2);
        EXPECT_EQ(std::string(two, 2), "cd");
    }
    auto f = TFileStream::OpenRead(name);
    EXPECT_EQ(f->Size(), 6);
    char buf[8];
    EXPECT_EQ(f->Read(buf, 8), 6u);
    // A stream opened by OpenRead rejects writes with EWriteError.
    EXPECT_THROW(f->Write("x", 1), EWriteError);
}

TEST(FileStream, OpenErrorsNameTheFile) {
    test::TempDir dir;
    const std::string missing = dir / "missing.txt";
    try {
        TFileStream::OpenRead(missing);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + missing);
    }
    const std::string inNoFolder = dir / "no/such/file";
    try {
        TFileStream::Create(inNoFolder);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + inNoFolder);
    }
    // A folder is not a file.
    EXPECT_THROW(TFileStream::OpenRead(dir.Path()), EFOpenError);
}

TEST(FileStream, OpenWithNoSharingRefusesAFileHeldOpen) {
    test::TempDir dir;
    const std::string name = dir / "held.txt";
    test::WriteFile(name, "content");
    {
        auto holder = TFileStream::OpenRead(name);
        EXPECT_THROW(TFileStream::OpenRead(name), EFOpenError);
        // Create is refused as well while the file is held, not only a second open.
        EXPECT_THROW(TFileStream::Create(name), EFCreateError);
    }
    EXPECT_NO_THROW(TFileStream::OpenRead(name));
    // Another process holding the file: the open fails exactly like a missing file.
    ASSERT_EQ(test::RunCommand("command -v flock >/dev/null"), 0);
    FILE* other = ::popen(("flock -x " + name + " -c 'echo locked; sleep 1'").c_str(), "r");
    char line[16] = {};
    // Reading the "locked" line ensures flock holds the lock before the open is tried; it is
    // released after about one second, when pclose returns.
    ASSERT_NE(std::fgets(line, sizeof line, other), nullptr);
    EXPECT_THROW(TFileStream::OpenRead(name), EFOpenError);
    ::pclose(other);
    EXPECT_NO_THROW(TFileStream::OpenRead(name));
}

TEST(FileStream, CreateDoesNotTruncateAFileHeldOpen) {
    test::TempDir dir;
    const std::string name = dir / "keep.txt";
    test::WriteFile(name, "keep me");
    auto holder = TFileStream::OpenRead(name);
    // The refused Create must leave the content intact, which the read after the holder closes
    // confirms.
    EXPECT_THROW(TFileStream::Create(name), EFCreateError);
    holder.reset();
    EXPECT_EQ(test::ReadFile(name), test::ToBytes("keep me"));
}

}  // namespace
}  // namespace upd
