/*
 * Exercises FileUtils against real files in temporary directories: how a name becomes a path,
 * whole-file reads and writes, the choice of the writable directory, and value maps kept as JSON.
 * The object comes from getInstance(), so its settings would carry over from test to test; the
 * fixture points them at its own directory first and clears them afterwards. Lookup tests plant
 * their input with standard streams and then ask FileUtils for it. Write tests check both the
 * returned flag and what is left on disk. Failed reads show up as an empty string or an empty map.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/io/FileUtils.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Goes through the standard library instead of FileUtils, so planted input does not depend on the
// code under test. Missing parent directories are made first, because ofstream does not create
// them. The stream is a temporary, so it is flushed and closed before the function returns and the
// file can be read at once.
void writePlain(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Lists one level only, in the unspecified order of directory_iterator. The callers expect a
// single name, so they need no sorting; a leftover temporary file would appear as a second entry.
std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// GoogleTest builds a new fixture object for each test, so dir is separate per test while the
// FileUtils settings are shared. TearDown runs before dir is destroyed, so the settings stop
// naming the directory first.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        files = FileUtils::getInstance();
        files->setResourceRoot(dir.path());
        files->setSearchPaths({});
        files->setWritablePath(dir / "writable");
    }
    void TearDown() override {
        files->setResourceRoot("");
        files->setSearchPaths({});
        files->setWritablePath("");
    }

    TempDir dir;
    FileUtils* files = nullptr;
};

}  // namespace

// Installed content in the overlay root answers before the package, through the same relative search paths;
// what it lacks still comes from the package, and absolute search paths are not overlaid.
TEST_F(FileUtilsTest, TheOverlayRootIsSearchedBeforeThePackage) {
    TempDir overlay;
    TempDir elsewhere;
    writePlain(dir / "MainMenu.csb", "package");
    writePlain(dir / "texts/text_en.json", "package");
    writePlain(dir / "texts/text_ru.json", "package");
    writePlain(elsewhere / "far.txt", "outside");
    writePlain(overlay / "MainMenu.csb", "overlay");
    writePlain(overlay / "texts/text_en.json", "overlay");
    files->setSearchPaths({"texts", elsewhere.path()});
    // Resolves the name once before the overlay is set. The same name must give the overlay's file
    // below, so an answer remembered from this call may not survive setOverlayRoot.
    EXPECT_EQ(files->getStringFromFile("text_en.json"), "package");
    files->setOverlayRoot(overlay.path());

    struct Case {
        const char* name;
        std::string expected;
    };
    // The text_ru.json row is the fallback: the overlay has a texts directory but not that file,
    // so the search must go on to the package. The far.txt row is reached through the absolute
    // search path.
    const Case cases[] = {{"MainMenu.csb", overlay / "MainMenu.csb"},
                          {"text_en.json", overlay / "texts/text_en.json"},
                          {"texts/text_en.json", overlay / "texts/text_en.json"},
                          {"text_ru.json", dir / "texts/text_ru.json"},
                          {"far.txt", elsewhere / "far.txt"}};
    for (const auto& c : cases) EXPECT_EQ(files->fullPathForFilename(c.name), c.expected) << c.name;
    // TearDown does not touch the overlay root, so the test clears it here; the next check shows
    // that the package answers again.
    files->setOverlayRoot("");
    EXPECT_EQ(files->fullPathForFilename("MainMenu.csb"), dir / "MainMenu.csb");
}

TEST_F(FileUtilsTest, NamesResolveThroughTheRootThenTheSearchPathsInOrder) {
    writePlain(dir / "root.txt", "root");
    writePlain(dir / "HD/both.txt", "HD");
    writePlain(dir / "levels/both.txt", "levels");
    writePlain(dir / "levels/level3.json", "{}");
    writePlain(dir / "texts/text_en.json", "{}");
    TempDir elsewhere;
    writePlain(elsewhere / "outside.txt", "outside");
    // One entry has a trailing slash and one has none, and both must join correctly. HD/ comes
    // before levels, which decides both.txt, as it exists in the two directories.
    files->setSearchPaths({"HD/", "levels", elsewhere.path()});

    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"root.txt", dir / "root.txt"},
        {"both.txt", dir / "HD/both.txt"},
        {"level3.json", dir / "levels/level3.json"},
        {"texts/text_en.json", dir / "texts/text_en.json"},
        {"outside.txt", elsewhere / "outside.txt"},
        {"missing.txt", ""},
        {"levels", ""},  // a directory is not a file
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(files->fullPathForFilename(c.name), c.expected) << c.name;

    const std::string absolute = dir / "root.txt";
    // An absolute name comes back unchanged, without being joined to the root or a search path.
    EXPECT_EQ(files->fullPathForFilename(absolute), absolute);
    EXPECT_TRUE(files->isFileExist("level3.json"));
    EXPECT_FALSE(files->isFileExist("missing.txt"));

    files->addSearchPath("levels", true);  // already present: not added again, order kept
    EXPECT_EQ(files->fullPathForFilename("both.txt"), dir / "HD/both.txt");
    // The path goes to the front before its directory exists. Once first/both.txt is written, it
    // must win over HD/both.txt, which the same name gave a moment ago.
    files->addSearchPath("first", true);
    writePlain(dir / "first/both.txt", "first");
    EXPECT_EQ(files->fullPathForFilename("both.txt"), dir / "first/both.txt");
    EXPECT_EQ(files->getSearchPaths().front(), "first");
    EXPECT_EQ(files->getStringFromFile("both.txt"), "first");
}

TEST_F(FileUtilsTest, AFileRemovedAfterResolutionIsNotFoundAgain) {
    writePlain(dir / "a.txt", "a");
    EXPECT_TRUE(files->isFileExist("a.txt"));
    // The name was resolved just above, so a remembered path would now point at a file that is
    // gone. The checks that follow need the disk to be consulted again.
    ASSERT_TRUE(files->removeFile(dir / "a.txt"));
    EXPECT_FALSE(files->isFileExist("a.txt"));
    EXPECT_EQ(files->getStringFromFile("a.txt"), "");
    EXPECT_TRUE(files->removeFile(dir / "a.txt")) << "removing a missing file leaves it gone";
}

TEST_F(FileUtilsTest, WholeFilesRoundTripTextAndBytes) {
    const std::string path = files->getWritablePath() + "data.bin";
    // Zeros would cut the data short if it were handled as a C string, and 10 and 13 would show
    // newline translation.
    const std::vector<uint8_t> bytes = {0, 1, 2, 255, 0, 10, 13};
    ASSERT_TRUE(files->writeDataToFile(bytes, path));
    EXPECT_EQ(files->getDataFromFile(path), bytes);
    ASSERT_TRUE(files->writeStringToFile("replaced", path));
    EXPECT_EQ(files->getStringFromFile(path), "replaced");
    // An empty file and a missing one both read as "", so isFileExist is what proves that the file
    // was written.
    ASSERT_TRUE(files->writeStringToFile("", path));
    EXPECT_TRUE(files->isFileExist(path));
    EXPECT_EQ(files->getStringFromFile(path), "");
    EXPECT_EQ(filesIn(files->getWritablePath()), std::vector<std::string>{"data.bin"})
        << "no temporary files left";
}

TEST_F(FileUtilsTest, AFailedWriteKeepsThePreviousFile) {
    const std::string path = files->getWritablePath() + "settings.bin";
    ASSERT_TRUE(files->writeStringToFile("previous content", path));

    // Failure in the middle of writing: the file size limit stops the data half way (root is not exempt).
    {
        struct rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit small = old;
        small.rlim_cur = 1024;
        // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets
        // the write fail with an error that writeStringToFile can report. Only the soft limit is
        // lowered, so it can be raised again.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // 64 KiB against a limit of 1024 bytes fails after the write has begun. The result is kept
        // in a variable so that the limit and the handler are restored before the checks, which
        // read files and may print.
        bool written = files->writeStringToFile(std::string(64 * 1024, 'x'), path);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(written);
    }
    EXPECT_EQ(files->getStringFromFile(path), "previous content");
    EXPECT_EQ(filesIn(files->getWritablePath()), std::vector<std::string>{"settings.bin"});

    // Failures before writing: no such directory, a directory in the way.
    EXPECT_FALSE(files->writeStringToFile("x", dir / "no/such/dir/file.txt"));
    fs::create_directories(dir / "occupied");
    EXPECT_FALSE(files->writeStringToFile("x", dir / "occupied"));
    EXPECT_TRUE(fs::is_directory(dir / "occupied"));
    EXPECT_FALSE(files->writeStringToFile("x", ""));
}

TEST_F(FileUtilsTest, WritableDirectoryFollowsXdgThenHome) {
    // An empty path drops the fixture's choice, so getWritablePath falls back to the environment.
    files->setWritablePath("");
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // The values are copied because a later setenv may invalidate the pointers that getenv
    // returned.
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    EXPECT_EQ(files->getWritablePath(), dir / "xdg/pendula/");
    EXPECT_TRUE(fs::is_directory(dir / "xdg/pendula")) << "created on demand";

    // A relative XDG_DATA_HOME is passed over in favour of HOME, the same result as when it is
    // unset. The changed answers also show that the environment is read again on later calls.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", (dir / "home").c_str(), 1);
    EXPECT_EQ(files->getWritablePath(), dir / "home/.local/share/pendula/");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(files->getWritablePath(), dir / "home/.local/share/pendula/");

    files->setWritablePath(dir / "chosen");
    EXPECT_EQ(files->getWritablePath(), dir / "chosen/");

    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(FileUtilsTest, ValueMapsRoundTripEveryKindOfValue) {
    ValueMap inner{{"flag", Value(false)}, {"name", Value("nested")}};
    ValueMap map{
        {"int", Value(42)},
        {"negative", Value(-7)},
        {"double", Value(0.1)},
        {"whole double", Value(2.0)},
        {"bool", Value(true)},
        {"text", Value("quote \" backslash \\ and ünïcode")},
        {"empty", Value("")},
        {"null", Value()},
        {"list", Value(ValueVector{Value(1), Value("two"), Value(ValueVector{})})},
        {"map", Value(inner)},
        {"urlLoginCurrent", Value("http://127.0.0.1:8080/hollow-finch/login")},
    };
    const std::string path = files->getWritablePath() + "server.bin";
    ASSERT_TRUE(files->writeValueMapToFile(map, path));
    ValueMap back = files->getValueMapFromFile(path);
    EXPECT_EQ(back, map);
    // Types are checked apart from equality: if 2.0 were written as plain 2, it would read back as
    // an Int.
    EXPECT_EQ(back["whole double"].getType(), Value::Type::Double);
    EXPECT_EQ(back["int"].getType(), Value::Type::Int);
}

TEST_F(FileUtilsTest, BadValueMapsGiveEmptyMapsAndNonFiniteNumbersAreRefused) {
    struct Case {
        const char* what;
        const char* content;
    };
    // The array is valid JSON, but a value map needs an object at the top. 1e999 is well formed
    // too, yet exceeds the largest double, about 1.8e308.
    const Case cases[] = {
        {"not JSON", "this is not json"},
        {"an array", "[1, 2]"},
        {"truncated", "{\"a\": "},
        {"empty", ""},
        {"a number beyond a double", "{\"x\": 1e999}"},
    };
    for (const auto& c : cases) {
        writePlain(dir / "bad.json", c.content);
        EXPECT_TRUE(files->getValueMapFromFile("bad.json").empty()) << c.what;
    }
    EXPECT_TRUE(files->getValueMapFromFile("missing.json").empty());

    const std::string path = files->getWritablePath() + "numbers.json";
    ASSERT_TRUE(files->writeValueMapToFile({{"x", Value(1)}}, path));
    // JSON has no notation for NaN or infinity, so the write is refused as a whole and the map
    // stored just before must still be readable.
    EXPECT_FALSE(files->writeValueMapToFile({{"x", Value(std::nan(""))}}, path));
    EXPECT_FALSE(files->writeValueMapToFile({{"x", Value(std::numeric_limits<double>::infinity())}}, path));
    EXPECT_EQ(files->getValueMapFromFile(path), (ValueMap{{"x", Value(1)}})) << "the old file stays";

    ValueMap first;
    // 3000000000 is above 2147483647, the largest 32-bit int, and so comes back as a Double.
    ASSERT_TRUE(FileUtils::parseValueMap("{\"k\": 1, \"k\": 2, \"big\": 3000000000}", first));
    EXPECT_EQ(first["k"], Value(1)) << "the first of repeated names wins";
    EXPECT_EQ(first["big"].getType(), Value::Type::Double) << "integers beyond int become doubles";
    ValueMap repeated;
    // The second k is skipped whole, including the repeated names nested inside it, and reading
    // must resume at the right place to find z.
    ASSERT_TRUE(FileUtils::parseValueMap("{\"k\": [1], \"k\": {\"a\": {\"b\": 1}, \"a\": [2]}, \"z\": 3}", repeated));
    EXPECT_EQ(repeated, (ValueMap{{"k", Value(ValueVector{Value(1)})}, {"z", Value(3)}}));
}

TEST_F(FileUtilsTest, DeeplyNestedValueMapsAreRefusedWithoutRecursion) {
    struct Case {
        const char* what;
        std::string text;
        bool read;
    };
    // The outer object counts as the first level, which is why the loops start at 1: depth 3 with
    // brackets gives {"urlLoginCurrent": [[1]]}. The text is always balanced, so only its depth
    // can cause a refusal.
    auto nested = [](size_t depth, const char* open, const char* close) {
        std::string text = "{\"urlLoginCurrent\": ";
        for (size_t i = 1; i < depth; ++i) text += open;
        text += "1";
        for (size_t i = 1; i < depth; ++i) text += close;
        return text + "}";
    };
    const std::vector<Case> cases = {
        {"110,000 arrays deep", nested(110000, "[", "]"), false},
        {"110,000 objects deep", nested(110000, "{\"a\":", "}"), false},
        {"one past the cap", nested(engine::kMaxJsonDepth + 1, "[", "]"), false},
        {"at the cap", nested(engine::kMaxJsonDepth, "[", "]"), true},
    };
    for (const Case& c : cases) {
        writePlain(dir / "server.bin", c.text);
        const ValueMap map = files->getValueMapFromFile("server.bin");
        // A refused text gives an empty map, while an accepted one holds urlLoginCurrent, so
        // emptiness alone tells the two apart.
        EXPECT_EQ(map.empty(), !c.read) << c.what;
    }
}
