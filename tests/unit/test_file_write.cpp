// Replacing files whole: the names it works out (folders, link targets,
// temporary names that fit), and replace_file on a real folder: the mode
// kept, a link written through, failures that leave nothing behind (also
// half way through the write), the flushed way, and a path that cannot be
// renamed over.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <vector>
#include <string>

#include "builtins/file_write.h"

namespace {

namespace fs = std::filesystem;
using namespace drav::file_write_detail;
using drav::Durability;

TEST(FileWriteNames, FolderAndName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // A path without a slash lies in the current folder, and one right under the root keeps "/" as
    // its folder. A trailing slash leaves an empty name.
    const Case cases[] = {
        {"data.txt", ".", "data.txt"},       {"lib/a.DRAV", "lib", "a.DRAV"},
        {"/SLB.BUF", "/", "SLB.BUF"},        {"a/b/c", "a/b", "c"},
        {"dir/", "dir", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
        EXPECT_EQ(name_of(c.path), c.name) << c.path;
    }
}

TEST(FileWriteNames, LinkDestination) {
    EXPECT_EQ(link_destination("link.txt", "real.txt"), "real.txt");
    // A relative target counts from the link's own folder, so sub/ goes in front. The .. stays as
    // written: cutting sub/.. out as text would reach another file if sub were itself a link.
    EXPECT_EQ(link_destination("sub/link.txt", "../real.txt"), "sub/../real.txt");
    EXPECT_EQ(link_destination("sub/link.txt", "/abs/real.txt"), "/abs/real.txt");
    EXPECT_EQ(link_destination("/link", "real"), "/real");
}

TEST(FileWriteNames, TemporaryNameFitsAFileName) {
    EXPECT_EQ(temporary_name("data.txt", "0123456789ab"), ".data.txt.0123456789ab.tmp");
    const std::string longest(NAME_MAX, 'n');
    // The tail takes 17 characters: a dot, the 12 of the tag and .tmp. Where NAME_MAX is 255, that
    // leaves 238 for the front, so the name is cut and the tag stays whole.
    const std::string made = temporary_name(longest, "0123456789ab");
    EXPECT_EQ(made.size(), static_cast<size_t>(NAME_MAX));
    EXPECT_EQ(made.substr(made.size() - 17), ".0123456789ab.tmp");
}

// Each case both ways: through an unnamed file, and through a named one as
// on file systems without unnamed files.
class ReplaceFile : public ::testing::TestWithParam<bool> {
protected:
    // Gives 0 or an errno value, which the tests compare directly. The test parameter picks the
    // way: true for the unnamed file, false for the named one.
    int replace(const std::string& path, std::string_view bytes, Durability durability) {
        return replace_file(path, bytes, durability, GetParam());
    }

    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array, and dir_
        // is taken from it only after the call.
        char pattern[] = "/tmp/drav_file_write_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    static std::string content(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void make(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Names in the folder, sorted.
    std::string names() const {
        std::string all;
        std::vector<std::string> sorted;
        // Names that start with a dot are listed too, so a temporary file left behind breaks the
        // comparisons.
        for (const auto& entry : fs::directory_iterator(dir_)) sorted.push_back(entry.path().filename());
        std::sort(sorted.begin(), sorted.end());
        for (const auto& name : sorted) all += name + " ";
        return all;
    }

    fs::path dir_;
};

TEST_P(ReplaceFile, KeepsTheModeAndWritesThroughALink) {
    make(at("real.txt"), "old");
    // With the usual umask of 022 a new file would get 0644, so finding 0604 afterwards shows that
    // the mode was carried over.
    ASSERT_EQ(chmod(at("real.txt").c_str(), 0604), 0);
    fs::create_symlink("real.txt", at("link.txt"));
    for (const Durability durability : {Durability::Cached, Durability::Flush}) {
        // The length is given because the text holds a zero byte; built from the literal alone it
        // would end after the a.
        const std::string text = durability == Durability::Flush ? "flushed" : std::string("a\0b", 3);
        ASSERT_EQ(replace(at("link.txt"), text, durability), 0);
        EXPECT_EQ(content(at("real.txt")), text);
        EXPECT_TRUE(fs::is_symlink(at("link.txt")));
        struct stat st;
        ASSERT_EQ(stat(at("real.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u);
        EXPECT_EQ(names(), "link.txt real.txt ");
    }
}

TEST_P(ReplaceFile, AFailureLeavesNothingBehind) {
    EXPECT_EQ(replace(at("missing/x.txt"), "new", Durability::Cached), ENOENT);
    make(at("file"), "old");
    EXPECT_EQ(replace(at("file/x.txt"), "new", Durability::Cached), ENOTDIR);
    fs::create_directory(at("folder"));
    EXPECT_EQ(replace(at("folder"), "new", Durability::Cached), EISDIR);
    EXPECT_EQ(replace(at(std::string(NAME_MAX + 1, 'n')), "new", Durability::Cached), ENAMETOOLONG);
    // A link to itself never reaches a file, so following it has to end in ELOOP.
    fs::create_symlink("loop", at("loop"));
    EXPECT_EQ(replace(at("loop"), "new", Durability::Cached), ELOOP);
    EXPECT_EQ(content(at("file")), "old");
    EXPECT_EQ(names(), "file folder loop ");
}

// A write that fails half way (a file size limit, as a full disk would):
// the old content stays, the new file is gone.
TEST_P(ReplaceFile, AWriteThatFailsHalfWayKeepsTheOldFile) {
    make(at("data.txt"), "old");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit; ignored, it lets the
    // write fail with EFBIG.
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit goes down. The hard one stays, so the old value can be set again without
    // privileges. Of the 100000 bytes only 4096 fit, so the failure comes after part of the data.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int error = replace(at("data.txt"), std::string(100000, 'n'), Durability::Flush);
    // The limit holds for the whole process, so it is lifted before the checks, which may write
    // output themselves.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(content(at("data.txt")), "old");
    EXPECT_EQ(names(), "data.txt ");
}

TEST_P(ReplaceFile, ADeviceIsWrittenInPlace) {
    // Renaming over the device would leave a regular file in its place, which the S_ISCHR check
    // below would show.
    EXPECT_EQ(replace("/dev/null", "nothing", Durability::Flush), 0);
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(BothWays, ReplaceFile, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Unnamed" : "Named";
                         });

}  // namespace
