#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "batch/find_files.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

TEST(FindFiles, MaskMatchesWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"Data001.upd", "Data???.upd", true},
        {"DATA002.UPD", "Data???.upd", true},
        {"data01x.Upd", "Data???.upd", true},
        {"Data1000.upd", "Data???.upd", false},  // "?" is exactly one character
        {"Data01.upd", "Data???.upd", false},
        {"Data001.upd.bak", "Data???.upd", false},
        {"Data\xC3\xA9\x31\x32.upd", "Data???.upd", true},  // "é" is one character
        {"\xC3\x89t\xC3\xA9.upd", "\xC3\xA9T\xC3\x89.UPD", true},
        {"Patch.upd", "*.upd", true},
        {"Patch.upd", "*", true},
        {"README", "*.*", true},
        {"a.b.c", "*.c", true},
        {"abcabd", "*abd", true},
        {"abc", "a*c*", true},
        {"abc", "a*d", false},
        {"", "?", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
    }
}

TEST(FindFiles, ListsMatchingFilesWithTheFolderInFront) {
    test::TempDir dir;
    ASSERT_TRUE(CreateDir(dir / "sub"));
    ASSERT_TRUE(CreateDir(dir / "Data009.upd"));  // a folder that matches is skipped
    test::WriteFile(dir / "Data002.UPD", "x");
    test::WriteFile(dir / "Data001.upd", "x");
    test::WriteFile(dir / "other.txt", "x");
    test::WriteFile(dir / "sub/Data005.upd", "x");
    ASSERT_EQ(::symlink(dir.Path().c_str(), (dir / "sub/loop").c_str()), 0);

    // The folder without its final "/" gets one; the list is added to, not replaced.
    std::vector<std::string> list{"kept"};
    std::string folder = dir.Path();
    folder.pop_back();
    FindFiles(folder, "Data???.upd", list, false);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "kept");
    std::sort(list.begin() + 1, list.end());
    EXPECT_EQ(list[1], dir / "Data001.upd");
    EXPECT_EQ(list[2], dir / "Data002.UPD");

    // Recursive: the subfolder's files come first; the link back up is not followed.
    list.clear();
    FindFiles(dir.Path(), "*.upd", list, true);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], dir / "sub/Data005.upd");

    // An empty folder is the current directory, and the names stay bare.
    const std::string previous = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(dir.Path()));
    list.clear();
    FindFiles("", "*.txt", list, false);
    ASSERT_TRUE(SetCurrentDir(previous));
    EXPECT_EQ(list, std::vector<std::string>{"other.txt"});

    list.clear();
    FindFiles(dir / "missing", "*", list, false);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace upd
