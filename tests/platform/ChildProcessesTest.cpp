// Nothing the player started outlives it: every descendant is asked to end, killed when
// it will not, and reaped, grandchildren included.

#include "platform/ChildProcesses.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tessaviro::testing {
namespace {

TEST(ChildProcesses, DescendantsAreFoundThroughEveryGenerationAndOnlyThem) {
    // 1 -> 10 -> 11 -> 12, 10 -> 13; 20 is not ours; 30 <-> 31 is a loop.
    const std::vector<std::pair<pid_t, pid_t>> table{{11, 10}, {12, 11}, {13, 10}, {10, 1},
                                                     {20, 2},  {31, 30}, {30, 31}};
    EXPECT_EQ(Descendants(1, table), (std::vector<pid_t>{10, 11, 13, 12}));
    EXPECT_EQ(Descendants(11, table), std::vector<pid_t>{12});
    EXPECT_TRUE(Descendants(12, table).empty());
    EXPECT_EQ(Descendants(30, table), std::vector<pid_t>{31}) << "a loop ends";
}

TEST(ChildProcesses, TheProcessTableKnowsThisProcessAndItsParent) {
    const auto table = ProcessTable();
    const std::pair<pid_t, pid_t> self{::getpid(), ::getppid()};
    EXPECT_NE(std::find(table.begin(), table.end(), self), table.end());
}

pid_t Spawn(const char* script) {
    pid_t pid = 0;
    const char* argv[] = {"/bin/sh", "-c", script, nullptr};
    EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    return pid;
}

bool Gone(pid_t pid) {
    // A zombie still takes a signal: only a process that was reaped is gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(ChildProcesses, EveryDescendantEndsAndIsReapedEvenOneThatIgnoresTheRequest) {
    EXPECT_EQ(EndChildProcesses(std::chrono::milliseconds(50)).Asked, 0) << "no children, nothing to do";

    // A shell waiting on a grandchild, and a shell that ignores SIGTERM, as does its own child.
    Spawn("sleep 60 & wait");
    Spawn("trap '' TERM; sleep 60; true");
    std::vector<pid_t> tree;
    for (int i = 0; i < 500 && tree.size() < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tree = Descendants(::getpid(), ProcessTable());
    }
    ASSERT_EQ(tree.size(), 4u) << "two shells, each with its sleep";

    const ChildEnding ending = EndChildProcesses(std::chrono::milliseconds(200));
    EXPECT_EQ(ending.Asked, 4);
    EXPECT_EQ(ending.Killed, 2) << "the shell that ignores SIGTERM and its sleep";
    EXPECT_EQ(ending.Reaped, 4) << "the grandchildren too, once their parents had gone";
    for (const pid_t pid : tree) {
        EXPECT_TRUE(Gone(pid)) << pid << " is left behind";
    }
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

} // namespace
} // namespace tessaviro::testing
