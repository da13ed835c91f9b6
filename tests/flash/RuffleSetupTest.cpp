// Where Ruffle is looked for, which of its files the page may load, and when the web
// engine must not be started at all.

#include "flash/RuffleSetup.h"

#include "flash/support/MovieFiles.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tessaviro::testing {
namespace {

TEST(RuffleSetup, TheEnvironmentsDirectoryComesFirstThenTheFirstThatHoldsRuffle) {
    // The given directory comes first and at least two fixed candidates follow; an empty or null
    // value adds nothing, leaving one entry fewer.
    const std::vector<std::string> dirs = RuffleCandidates("/opt/ruffle");
    ASSERT_GE(dirs.size(), 3u);
    EXPECT_EQ(dirs[0], "/opt/ruffle");
    EXPECT_EQ(RuffleCandidates("").size(), dirs.size() - 1) << "an empty variable names nothing";
    EXPECT_EQ(RuffleCandidates(nullptr).size(), dirs.size() - 1);

    ScratchDir a;
    ScratchDir b;
    const std::string withoutRuffle =
        std::filesystem::path(a.Write("core.ruffle.js", {1})).parent_path().string();
    const std::string withRuffle = std::filesystem::path(b.Write("ruffle.js", {1})).parent_path().string();
    // The first listed directory that exists and holds ruffle.js wins; missing ones are skipped,
    // and an empty list gives nullopt.
    EXPECT_EQ(FindRuffleDir({"/no/such/dir", withoutRuffle, withRuffle}), withRuffle);
    EXPECT_EQ(FindRuffleDir({withRuffle, "/no/such/dir"}), withRuffle);
    EXPECT_EQ(FindRuffleDir({"/no/such/dir", withoutRuffle}), std::nullopt);
    EXPECT_EQ(FindRuffleDir({}), std::nullopt);
}

TEST(RuffleSetup, OnlyScriptsAndModulesAreServed) {
    ScratchDir dir;
    for (const char* name : {"ruffle.js", "core.ruffle.abc.js", "abc.wasm", "LICENSE_MIT", "package.json",
                             "ruffle.js.map", ".fetched"}) {
        dir.Write(name, {1});
    }
    const std::string path = std::filesystem::path(dir.Write("x.txt", {1})).parent_path().string();
    // A directory named like a script is still left out.
    std::filesystem::create_directory(path + "/sub.js");
    // Only .js and .wasm files come back, in name order; the map, licence, package file, dotfile
    // and text file are dropped.
    EXPECT_EQ(RuffleFiles(path), (std::vector<std::string>{"abc.wasm", "core.ruffle.abc.js", "ruffle.js"}));
}

TEST(RuffleSetup, RootStartsTheEngineOnlyWithItsSandboxTurnedOff) {
    struct Case {
        unsigned uid;
        const char* disable;
        const char* flags;
        bool problem;
    };
    // Only uid 0 is a problem, and only while the disable variable is unset and the flags lack
    // --no-sandbox; an empty disable value still counts as set.
    const Case cases[] = {
        {1000, nullptr, nullptr, false},
        {0, nullptr, nullptr, true},
        {0, nullptr, "--log-level=3", true},
        {0, "1", nullptr, false},
        {0, "", nullptr, false}, // the engine takes the variable's presence
        {0, nullptr, "--log-level=3 --no-sandbox", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!SandboxProblem(c.uid, c.disable, c.flags).empty(), c.problem)
            << c.uid << " " << (c.disable ? c.disable : "(unset)") << " " << (c.flags ? c.flags : "(unset)");
    }
}

} // namespace
} // namespace tessaviro::testing
