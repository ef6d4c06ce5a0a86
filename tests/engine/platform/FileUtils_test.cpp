/*
 * Checks how FileUtils picks a writable folder, resolves names through search paths, and reads and
 * replaces files. The tests work on real files in a throwaway folder under /tmp, except the
 * folder-resolution table, which only compares strings. Fixtures are mostly planted with plain
 * standard-library calls, so a fault in the code under test cannot also hide in its own setup. The
 * write tests look at what is left in the folder as well as at the returned result, because a
 * failed or interrupted write must not damage the existing file.
 */
#include "engine/platform/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using engine::FileUtils;

namespace {

// Owns one uniquely named folder for the length of a test. Declare it before anything that uses
// its paths, so that it is destroyed last.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zorvo-files-XXXXXX";
        _path = ::mkdtemp(pattern);
    }
    ~TempDir() {
        // The error_code overloads report failure through this variable instead of throwing, which
        // a destructor must not do.
        std::error_code ignored;
        std::filesystem::permissions(_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(_path, ignored);
    }
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// The temporary stream is destroyed at the end of the statement, so the content is flushed and
// closed before the caller goes on. An existing file is truncated first.
void writePlain(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Sorted because directory_iterator gives no fixed order, and callers compare the whole list.
std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Works out the expected last-resort folder from the password database, independently of the HOME
// variable. An entry of "/home/a/" gives "/home/a/.local/share/zorvo/"; a missing or relative
// entry, or one made only of slashes, gives an empty string.
std::string accountHome() {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') return "";
    std::string home = entry->pw_dir;
    while (!home.empty() && home.back() == '/') home.pop_back();
    return home.empty() ? "" : home + "/.local/share/zorvo/";
}

} // namespace

TEST(FileUtilsWritableDirectory, ResolvesFromOverrideXdgAndHome) {
    const std::string fallback = accountHome();
    struct Case {
        const char* name;
        // A null pointer stands for an unset variable, which the table keeps apart from one that
        // is set but blank.
        const char* xdg;
        const char* home;
        std::string overrideDir;
        std::string expected;
    };
    // The rows pin the precedence: the override, then an absolute xdg, then an absolute home, then
    // the account's own folder. Relative values are skipped rather than joined to the current
    // directory, and a home of "/" is passed over too. Each result ends in exactly one slash.
    const Case cases[] = {
        {"override wins", "/xdg", "/home/a", "/data/dir", "/data/dir/"},
        {"override keeps its trailing slash", nullptr, nullptr, "/data/dir/", "/data/dir/"},
        {"xdg", "/xdg", "/home/a", "", "/xdg/zorvo/"},
        {"xdg trailing slash", "/xdg/", "/home/a", "", "/xdg/zorvo/"},
        {"xdg empty", "", "/home/a", "", "/home/a/.local/share/zorvo/"},
        {"xdg relative", "rel/xdg", "/home/a", "", "/home/a/.local/share/zorvo/"},
        {"xdg unset", nullptr, "/home/a", "", "/home/a/.local/share/zorvo/"},
        {"home trailing slash", nullptr, "/home/a/", "", "/home/a/.local/share/zorvo/"},
        {"home unset", nullptr, nullptr, "", fallback},
        {"home empty", nullptr, "", "", fallback},
        {"home relative", nullptr, "home/a", "", fallback},
        {"home is the root", nullptr, "/", "", fallback},
        {"xdg relative and home empty", "rel", "", "", fallback},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtils::resolveWritableDirectory(c.xdg, c.home, c.overrideDir), c.expected)
            << c.name;
    }
}

TEST(FileUtilsWritableDirectory, OverrideIsCreatedAndWritable) {
    TempDir temp;
    FileUtils files;
    // Neither "nested" nor "data" exists yet, so both levels have to be created.
    const std::string dir = temp.file("nested/data");
    files.setWritablePath(dir);
    EXPECT_EQ(files.getWritablePath(), dir + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(files.writeStringToFile("x", files.getWritablePath() + "a.txt"));
}

TEST(FileUtilsSearchPaths, FirstPathHoldingTheFileWins) {
    TempDir temp;
    FileUtils files;
    ASSERT_TRUE(files.createDirectories(temp.file("a/skins")));
    ASSERT_TRUE(files.createDirectories(temp.file("b/skins")));
    writePlain(temp.file("a/skins/one.png"), "from a");
    writePlain(temp.file("b/skins/one.png"), "from b");
    writePlain(temp.file("b/only-b.txt"), "b only");

    // One path is given without a trailing slash and one with it; both must be stored with exactly
    // one.
    files.setSearchPaths({temp.file("a"), temp.file("b") + "/"});
    EXPECT_EQ(files.getSearchPaths(),
              (std::vector<std::string>{temp.file("a") + "/", temp.file("b") + "/"}));
    EXPECT_EQ(files.fullPathForFilename("skins/one.png"), temp.file("a/skins/one.png"));
    EXPECT_EQ(files.getStringFromFile("skins/one.png"), "from a");
    EXPECT_EQ(files.fullPathForFilename("only-b.txt"), temp.file("b/only-b.txt"));
    EXPECT_EQ(files.fullPathForFilename("missing.txt"), "");
    EXPECT_EQ(files.fullPathForFilename(""), "");
    // A directory is not a file.
    EXPECT_EQ(files.fullPathForFilename("skins"), "");

    // The flag puts the path in front. "skins/one.png" was already resolved to folder a above, so
    // the next check also proves that an earlier answer does not outlive a change of the search
    // order.
    files.addSearchPath(temp.file("b"), true);
    EXPECT_EQ(files.getStringFromFile("skins/one.png"), "from b");
    EXPECT_EQ(files.getSearchPaths(),
              (std::vector<std::string>{temp.file("b") + "/", temp.file("a") + "/"}))
        << "a known path moves instead of repeating";

    // Absolute paths bypass the search paths.
    EXPECT_TRUE(files.isFileExist(temp.file("a/skins/one.png")));
    EXPECT_FALSE(files.isFileExist(temp.file("a/skins/none.png")));
    EXPECT_EQ(files.fullPathForFilename(temp.file("a/skins/one.png")),
              temp.file("a/skins/one.png"));
}

TEST(FileUtilsSearchPaths, NamesResolvedOnSeveralThreadsAtOnceAllComeOutRight) {
    // Room workers dress creatures side by side, each resolving sprite sheets through the one
    // cache: while one thread files a name (and the table grows), the others look theirs up.
    TempDir temp;
    FileUtils files;
    constexpr int NAMES = 1500;
    for (int i = 0; i < NAMES; ++i) writePlain(temp.file("f" + std::to_string(i)), "x");
    files.setSearchPaths({temp.path()});
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < NAMES; ++n) {
                // 7 shares no factor with 1500, so each thread visits every name exactly once. The
                // offset staggers them: thread 0 starts 0, 7, 14 and thread 1 starts 101, 108,
                // 115, so names are first resolved by different threads.
                const int i = (n * 7 + t * 101) % NAMES;
                const std::string name = "f" + std::to_string(i);
                // Mismatches are only counted here and judged once after the joins, instead of up
                // to 9000 separate assertions from six threads.
                if (files.resolvedPathFor(name) != temp.file(name)) ++wrong;
            }
        });
    // Joining comes before the count is read and before files and temp, which the threads use by
    // reference, are destroyed.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(FileUtilsReadWrite, BinaryRoundTripAndReplace) {
    TempDir temp;
    FileUtils files;
    std::vector<uint8_t> bytes;
    // Covers every byte value, so stopping at a zero byte or translating line ends would show up.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
    const std::string path = temp.file("blob.bin");
    ASSERT_TRUE(files.writeDataToFile(bytes, path));
    EXPECT_EQ(files.getDataFromFile(path), bytes);

    // Five bytes replace 256; a write that did not drop the old tail would read back longer than
    // "short".
    ASSERT_TRUE(files.writeStringToFile("short", path));
    EXPECT_EQ(files.getStringFromFile(path), "short");
    ASSERT_TRUE(files.writeStringToFile("", path));
    EXPECT_TRUE(files.isFileExist(path));
    EXPECT_EQ(files.getStringFromFile(path), "");
    EXPECT_EQ(listDir(temp.path()), std::vector<std::string>{"blob.bin"}) << "no temp file left";

    EXPECT_TRUE(files.removeFile(path));
    // The second removal finds nothing and says so, and reading the missing file then yields no
    // bytes rather than an exception.
    EXPECT_FALSE(files.removeFile(path));
    EXPECT_TRUE(files.getDataFromFile(path).empty());
}

TEST(FileUtilsReadWrite, AtomicWriteIgnoresLeftoverTempAndKeepsOldContentOnFailure) {
    TempDir temp;
    const std::string path = temp.file("cfg.json");
    ASSERT_TRUE(engine::writeFileAtomically(path, "old", 3));
    // A temp file from an interrupted write in an earlier run (same naming as ours).
    writePlain(path + ".tmp-" + std::to_string(::getpid()) + "-0", "half wr");
    // The planted file may occupy a temporary name this process would pick itself. The write must
    // still succeed, with none of "half wr" in the result.
    ASSERT_TRUE(engine::writeFileAtomically(path, "new", 3));
    EXPECT_EQ(FileUtils().getStringFromFile(path), "new");

    // Replacing a directory fails and leaves no temporary file behind.
    ASSERT_TRUE(FileUtils().createDirectories(temp.file("adir")));
    std::string error;
    EXPECT_FALSE(engine::writeFileAtomically(temp.file("adir"), "x", 1, &error));
    EXPECT_FALSE(error.empty());
    // The planted cfg.json.tmp- file may remain, so that prefix is allowed; a leftover from the
    // failed write to adir would have another name and fail here.
    for (const auto& name : listDir(temp.path())) {
        EXPECT_TRUE(name == "cfg.json" || name == "adir" || name.rfind("cfg.json.tmp-", 0) == 0)
            << name;
    }
}

TEST(FileUtilsReadWrite, WritesToUnwritablePlacesFail) {
    TempDir temp;
    FileUtils files;
    writePlain(temp.file("plain"), "a file, not a folder");
    // Writing does not create missing parent folders; that is left to createDirectories.
    EXPECT_FALSE(files.writeStringToFile("x", temp.file("missing/dir/f.txt")));
    EXPECT_FALSE(files.writeStringToFile("x", temp.file("plain/f.txt")));
    EXPECT_FALSE(files.writeStringToFile("x", ""));
    EXPECT_FALSE(files.createDirectories(temp.file("plain/sub")));
}

TEST(FileUtilsReadWrite, WriteIntoReadOnlyFolderFailsAndKeepsTheFile) {
    // Root bypasses the permission bits, so the failure this test needs could not be provoked.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir temp;
    FileUtils files;
    const std::string locked = temp.file("locked");
    ASSERT_TRUE(files.createDirectories(locked));
    writePlain(locked + "/keep.txt", "kept");
    ::chmod(locked.c_str(), 0555);
    // Only the folder lost its write permission, not keep.txt. Overwriting the file in place would
    // therefore succeed; the expected failure shows that replacing needs a new entry in the
    // folder.
    EXPECT_FALSE(files.writeStringToFile("new", locked + "/keep.txt"));
    EXPECT_EQ(files.getStringFromFile(locked + "/keep.txt"), "kept");
}
