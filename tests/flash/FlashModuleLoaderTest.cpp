// Where the player looks for the Flash part, and what it does with what it finds: a
// missing part, a file that is no module, and a module of another build all leave a
// view that skips movies with a line naming the package; this build's module is used.

#include "flash/FlashModuleLoader.h"

#include "base/Clock.h"
#include "flash/support/MovieFiles.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace tessaviro::testing {
namespace {

// A module path from the environment is the only candidate. Without one, the installed module is
// tried first, then the build tree's module, but only for a player that runs from inside the build
// tree.
TEST(FlashModuleLoader, TheEnvironmentsFileAloneThenInstalledThenTheBuildTreeOnlyForItsOwnPlayer) {
    EXPECT_EQ(FlashModuleCandidates("/opt/flash.so", TESSAVIRO_BUILD_DIR "/src/app/tessaviro"),
              std::vector<std::string>{"/opt/flash.so"});

    const std::vector<std::string> fromBuild =
        FlashModuleCandidates(nullptr, TESSAVIRO_BUILD_DIR "/demo/x.scr");
    ASSERT_EQ(fromBuild.size(), 2u);
    EXPECT_NE(fromBuild[0].find("/tessaviro/"), std::string::npos)
        << "the installed one first: " << fromBuild[0];
    EXPECT_EQ(fromBuild[1].rfind(TESSAVIRO_BUILD_DIR, 0), 0u) << fromBuild[1];

    // Sharing a prefix with the build folder is not enough ("-old"), and an empty environment
    // value counts as none.
    for (const char* elsewhere :
         {"/usr/bin/tessaviro", "/home/someone/saver.scr", TESSAVIRO_BUILD_DIR "-old/x", ""}) {
        EXPECT_EQ(FlashModuleCandidates("", elsewhere), std::vector<std::string>{fromBuild[0]})
            << "an installed or copied player never loads the build tree's module: " << elsewhere;
    }
}

TEST(FlashModuleLoader, InsideADirectoryMeansWholeComponents) {
    struct Case {
        const char* path;
        const char* dir;
        bool inside;
    };
    // A trailing slash still counts as inside. ".." is not resolved, so a path through it counts
    // as outside. An empty path or an empty folder is never inside.
    for (const Case& c :
         {Case{"/a/b/c", "/a/b", true}, Case{"/a/b", "/a/b", true}, Case{"/a/b/", "/a/b", true},
          Case{"/a/bc/d", "/a/b", false}, Case{"/a/b/../c/x", "/a/b", false}, Case{"/a", "/a/b", false},
          Case{"", "/a", false}, Case{"/a", "", false}}) {
        EXPECT_EQ(IsInsideDirectory(c.path, c.dir), c.inside) << c.path << " in " << c.dir;
    }
}

// Loads from `path` and says what a movie slide then meets.
struct Outcome {
    bool loaded;
    std::string problem;
    bool movieTaken;
};
// Prepare comes before MakeView. A view is made even when loading failed, and in that case it
// refuses movies.
Outcome LoadFrom(const std::string& path) {
    FlashModule module(std::vector<std::string>{path});
    module.Prepare();
    const std::unique_ptr<FlashView> view = module.MakeView(nullptr, SystemClock());
    ::testing::internal::CaptureStderr();
    const bool taken = view->LoadMovie("/tmp/movie.swf");
    ::testing::internal::GetCapturedStderr();
    return {module.Loaded(), module.Problem(), taken};
}

TEST(FlashModuleLoader, WithoutAUsableModuleMoviesAreSkippedWithALineNamingThePackage) {
    ScratchDir dir;
    // The file has the module's name but holds only a few bytes of text, so loading it fails.
    const std::string notAModule = dir.Write("libtessaviro-flash.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    struct Case {
        std::string path;
        const char* saying;
    };
    for (const Case& c :
         {Case{"/no/such/libtessaviro-flash.so", "not installed"}, Case{notAModule, "could not be loaded"},
          Case{FAKE_FLASH_OTHER, "another version of the player"}}) {
        const Outcome o = LoadFrom(c.path);
        EXPECT_FALSE(o.loaded) << c.path;
        EXPECT_FALSE(o.movieTaken) << c.path;
        // Each case's problem must name its own cause as well as the package to install.
        EXPECT_NE(o.problem.find(c.saying), std::string::npos) << o.problem;
        EXPECT_NE(o.problem.find("tessaviro-flash"), std::string::npos) << o.problem;
    }
}

TEST(FlashModuleLoader, ThisBuildsModuleIsPreparedAndMakesTheView) {
    ::unsetenv("TESSAVIRO_FAKE_FLASH_PREPARED");
    const Outcome o = LoadFrom(FAKE_FLASH_CURRENT);
    EXPECT_TRUE(o.loaded) << o.problem;
    EXPECT_TRUE(o.problem.empty());
    EXPECT_TRUE(o.movieTaken) << "the module's own view";
    EXPECT_NE(std::getenv("TESSAVIRO_FAKE_FLASH_PREPARED"), nullptr) << "Prepare reached the module";
}

TEST(FlashModuleLoader, TheSkipLineIsSaidOncePerRun) {
    FlashModule module(std::vector<std::string>{"/no/such/module.so"});
    const std::unique_ptr<FlashView> view = module.MakeView(nullptr, SystemClock());
    ::testing::internal::CaptureStderr();
    // Three refused movies must still give just one line.
    for (int i = 0; i < 3; ++i) {
        view->LoadMovie("/tmp/movie.swf");
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "tessaviro: Flash slides are skipped: the Flash part is not installed; install the package "
              "tessaviro-flash\n");
}

} // namespace
} // namespace tessaviro::testing
