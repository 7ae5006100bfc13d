/*
 * Tests the file-backed registry values: splitting a path into key and value name, reads that
 * return "" and create missing keys, case-insensitive keys and names, one store file per root,
 * string-only reads, a store that cannot be written, failing writes, and two processes writing at
 * once. The fixture points UPDATE_REGISTRY_DIR at a fresh temporary folder, so each test starts
 * with empty stores. Read, Put and KeyExists go through the same API the update run uses.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "batch/registry_values.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

// Every test gets stores of its own.
class RegistryValues : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("UPDATE_REGISTRY_DIR", dir_.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("UPDATE_REGISTRY_DIR"); }

    static std::string Read(TRootKey root, const std::string& path) {
        // Preset to text no store holds, so an empty result shows the read really wrote "".
        std::string value = "not read";
        ReadRegPathValue(root, path, value);
        return value;
    }
    // Writes typed raw bytes, which makes it possible to store values the string writer never
    // produces, such as integers, binary data or a string without its NUL.
    static void Put(TRootKey root, const std::string& keyPath, const std::string& name,
                    TRegDataType type, const std::vector<std::uint8_t>& data) {
        auto key = TRegKey::OpenOrCreate(root, keyPath);
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->SetValue(name, {type, data}));
    }
    // OpenExisting gives null for a missing key and, unlike a read, creates nothing. That is why
    // it is used to check what a read left behind.
    static bool KeyExists(TRootKey root, const std::string& keyPath) {
        return TRegKey::OpenExisting(root, keyPath) != nullptr;
    }

    test::TempDir dir_;
};

// The key path keeps its final backslash. A path without a backslash is all value name, and one
// ending in a backslash has an empty value name. Both outputs are overwritten ("x" and "y" never
// survive).
TEST(RegPath, SplitsAtTheLastBackslash) {
    struct Case {
        const char* path;
        const char* keyPath;
        const char* valueName;
    };
    const Case cases[] = {
        {"Software\\Example\\Level", "Software\\Example\\", "Level"},
        {"Level", "", "Level"},
        {"Software\\Example\\", "Software\\Example\\", ""},
        {"\\Software\\Level", "\\Software\\", "Level"},
        {"", "", ""},
        {"\\", "\\", ""},
    };
    for (const Case& c : cases) {
        std::string keyPath = "x";
        std::string valueName = "y";
        SplitRegPath(c.path, keyPath, valueName);
        EXPECT_EQ(keyPath, c.keyPath) << c.path;
        EXPECT_EQ(valueName, c.valueName) << c.path;
    }
}

// Reading a missing value creates its whole key chain ("Software" and "Software\New") but no other
// keys.
TEST_F(RegistryValues, MissingKeysAndValuesReadEmptyAndTheKeyIsCreated) {
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\New\\Level"), "");
    // The read left the key behind, empty.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\New"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Other"));

    // An empty string is stored as its NUL alone and reads back empty.
    EXPECT_TRUE(WriteRegPathValue(HKEY_LOCAL_MACHINE, "Software\\New\\Level", ""));
    auto key = TRegKey::OpenOrCreate(HKEY_LOCAL_MACHINE, "Software\\New\\");
    ASSERT_TRUE(key);
    const auto stored = key->QueryValue("Level");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Type, TRegDataType::rdString);
    // The stored data is the single terminating zero byte, typed as a string.
    EXPECT_EQ(stored->Data, std::vector<std::uint8_t>{0});
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\New\\Level"), "");
}

TEST_F(RegistryValues, KeysAndNamesIgnoreCaseAndTheFinalBackslash) {
    EXPECT_TRUE(WriteRegPathValue(HKEY_LOCAL_MACHINE, "Software\\Example\\Level", "004"));
    for (const char* path :
         {"Software\\Example\\Level", "SOFTWARE\\example\\LEVEL", "\\Software\\Example\\level"}) {
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, path), "004") << path;
    }
    auto key = TRegKey::OpenOrCreate(HKEY_LOCAL_MACHINE, "software\\EXAMPLE");
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->QueryValue("level"));

    // Overwriting in another spelling replaces the one value.
    EXPECT_TRUE(WriteRegPathValue(HKEY_LOCAL_MACHINE, "software\\example\\LEVEL", "005"));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\Example\\Level"), "005");

    // Latin letters beyond ASCII fold too.
    EXPECT_TRUE(WriteRegPathValue(HKEY_LOCAL_MACHINE, "Soft\\\xC3\xA9t\xC3\xA9\\N", "1"));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "SOFT\\\xC3\x89T\xC3\x89\\n"), "1");
}

// Each root has its own store, and root 0 is the current user's. "\" and "App\" ask for the empty
// name, which is the key's default value. App has none, so it reads "".
TEST_F(RegistryValues, RootsAreSeparateStoresAndZeroMeansTheUsersOne) {
    EXPECT_TRUE(WriteRegPathValue(HKEY_LOCAL_MACHINE, "App\\Level", "machine"));
    EXPECT_TRUE(WriteRegPathValue(0, "App\\Level", "user"));
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "App\\Level"), "user");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "App\\Level"), "machine");
    // No key path: the root key's own values, the empty name being its default value.
    EXPECT_TRUE(WriteRegPathValue(HKEY_LOCAL_MACHINE, "Level", "top"));
    EXPECT_TRUE(WriteRegPathValue(HKEY_LOCAL_MACHINE, "", "default"));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Level"), "top");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "\\"), "default");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "App\\"), "");

    // The machine store is readable by all (0644), the user store only by its owner (0600).
    struct stat st {};
    ASSERT_EQ(::stat(RegistryStoreFile(HKEY_LOCAL_MACHINE).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat(RegistryStoreFile(HKEY_CURRENT_USER).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Only string and expandable-string values read. Their text ends at the first NUL, or at the
// data's end when there is none. Any other type raises an exception naming the value.
TEST_F(RegistryValues, OnlyStringTypesReadAndTheirTextEndsAtTheFirstNul) {
    Put(HKEY_LOCAL_MACHINE, "T", "Dword", TRegDataType::rdInteger, {3, 0, 0, 0});
    Put(HKEY_LOCAL_MACHINE, "T", "Binary", TRegDataType::rdBinary, {'0', '0', '3'});
    Put(HKEY_LOCAL_MACHINE, "T", "Expand", TRegDataType::rdExpandString,
        test::ToBytes(std::string("%HOME%\\x\0junk", 13)));
    Put(HKEY_LOCAL_MACHINE, "T", "NoNul", TRegDataType::rdString, test::ToBytes("007"));
    Put(HKEY_LOCAL_MACHINE, "T", "Empty", TRegDataType::rdInteger, {});

    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "T\\Expand"), "%HOME%\\x");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "T\\NoNul"), "007");
    // A value of size 0 reads as empty before its type is looked at.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "T\\Empty"), "");
    for (const char* name : {"Dword", "Binary"}) {
        try {
            Read(HKEY_LOCAL_MACHINE, std::string("T\\") + name);
            ADD_FAILURE() << name << " was read";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), std::string("Invalid data type for '") + name + "'");
        }
    }
}

// A child process reads from a store it cannot write. As root, the child switches to uid 65534;
// otherwise the file is made 0444 for the same user. The folder is opened to 0755 so the other
// user can reach it. The child returns its failure count as its exit status, or 100 if it could
// not drop root.
TEST_F(RegistryValues, AStoreThatCannotBeWrittenReadsButRefusesWrites) {
    EXPECT_TRUE(WriteRegPathValue(HKEY_LOCAL_MACHINE, "Software\\Example\\Level", "003"));
    // As root, an ordinary user does the reading; otherwise the file is made read-only.
    const std::string file = RegistryStoreFile(HKEY_LOCAL_MACHINE);
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    if (!root) {
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves with _exit, which runs no destructors or exit handlers. Its copy of the
    // fixture, including the temporary folder, is therefore not torn down.
    if (child == 0) {
        int failures = 0;
        if (root && ::setuid(65534) != 0) {
            ::_exit(100);
        }
        failures += Read(HKEY_LOCAL_MACHINE, "Software\\Example\\Level") != "003";
        failures += Read(HKEY_LOCAL_MACHINE, "Software\\Missing\\Level") != "";
        try {
            WriteRegPathValue(HKEY_LOCAL_MACHINE, "Software\\Example\\Level", "004");
            ++failures;
        } catch (const ERegistryException&) {
        }
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::chmod(file.c_str(), 0644);
    // The child's read of a missing key could not create it in an unwritable store, and nothing
    // else was left behind.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Missing"));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\Example\\Level"), "003");
}

// Both failures raise ERegistryException. Afterwards each value still reads "", so nothing was
// half written.
TEST_F(RegistryValues, WritesThatCannotBeStoredRaise) {
    // A key path with an empty part cannot be a key; neither can a store in a folder that
    // cannot be made.
    try {
        WriteRegPathValue(HKEY_LOCAL_MACHINE, "Software\\\\Example\\Level", "1");
        ADD_FAILURE() << "written";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'Level'");
    }
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\\\Example\\Level"), "");

    test::WriteFile(dir_ / "file", "x");
    ::setenv("UPDATE_REGISTRY_DIR", (dir_ / "file/below").c_str(), 1);
    EXPECT_THROW(WriteRegPathValue(HKEY_LOCAL_MACHINE, "A\\B", "1"), ERegistryException);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "A\\B"), "");
}

// Builds a label from process and write number: Name(1, 7) is "P1_7".
std::string Name(int process, int write) {
    std::string name = "P";
    name += std::to_string(process);
    name += '_';
    name += std::to_string(write);
    return name;
}

// Two processes each make 40 writes of their own, overwrite one shared value, and read values that
// may be missing (which creates keys, so the reads write too). Every one of the 80 values must
// survive. The shared value must end as one process's last write.
TEST_F(RegistryValues, TwoProcessesAtOnceLoseNoWrite) {
    constexpr int kWrites = 40;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            int status = 0;
            try {
                for (int i = 0; i < kWrites; ++i) {
                    const std::string mine = Name(p, i);
                    WriteRegPathValue(HKEY_LOCAL_MACHINE, "Race\\" + mine, mine);
                    WriteRegPathValue(HKEY_LOCAL_MACHINE, "Race\\Shared", mine);
                    std::string seen;
                    ReadRegPathValue(HKEY_LOCAL_MACHINE, "Race\\P" + std::to_string(1 - p), seen);
                    ReadRegPathValue(HKEY_LOCAL_MACHINE, "Race\\New" + std::to_string(i), seen);
                }
            } catch (...) {
                // Any exception in a child becomes exit status 1, which the parent reports.
                status = 1;
            }
            ::_exit(status);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process failed";
    }
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string mine = Name(p, i);
            EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Race\\" + mine), mine);
        }
    }
    const std::string last = Read(HKEY_LOCAL_MACHINE, "Race\\Shared");
    // Index 39 is kWrites - 1, the last write of whichever process finished last.
    EXPECT_TRUE(last == "P0_39" || last == "P1_39") << last;
}

}  // namespace
}  // namespace upd
