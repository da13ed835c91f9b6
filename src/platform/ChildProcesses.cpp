#include "platform/ChildProcesses.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessaviro {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(2);
// A process killed may still take a moment to be reaped; this bounds the wait for a
// process the kernel cannot take down at once (stuck in a device), so the player ends.
constexpr auto kAfterKill = std::chrono::seconds(2);

// Reaps every child that has ended. False once there are no children left at all.
bool ReapEnded(int& reaped) {
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid > 0) {
            ++reaped;
            continue;
        }
        if (pid < 0 && errno == EINTR) {
            continue;
        }
        return pid == 0; // children remain, none ended; or ECHILD
    }
}

// The parent of `pid` from /proc/PID/stat; 0 when it cannot be read. The command name
// sits in parentheses and may hold anything, so the fields count from the last ')'.
pid_t ParentOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    const std::string line{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size()) {
        return 0;
    }
    // ") S PPID ..."
    return static_cast<pid_t>(std::strtol(line.c_str() + close + 4, nullptr, 10));
}

int SignalAll(pid_t root, int signal) {
    int sent = 0;
    for (const pid_t pid : Descendants(root, ProcessTable())) {
        if (::kill(pid, signal) == 0) {
            ++sent;
        }
    }
    return sent;
}

} // namespace

std::vector<std::pair<pid_t, pid_t>> ProcessTable() {
    std::vector<std::pair<pid_t, pid_t>> table;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return table;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (const pid_t parent = ParentOf(name); parent > 0) {
            table.emplace_back(static_cast<pid_t>(std::stol(name)), parent);
        }
    }
    ::closedir(proc);
    return table;
}

std::vector<pid_t> Descendants(pid_t root, const std::vector<std::pair<pid_t, pid_t>>& table) {
    std::vector<pid_t> found;
    std::set<pid_t> seen{root};
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        std::vector<pid_t> next;
        for (const pid_t parent : parents) {
            for (const auto& [pid, ppid] : table) {
                if (ppid == parent && seen.insert(pid).second) {
                    found.push_back(pid);
                    next.push_back(pid);
                }
            }
        }
        parents = std::move(next);
    }
    return found;
}

ChildEnding EndChildProcesses(std::chrono::milliseconds grace) {
    ChildEnding ending;
    if (!ReapEnded(ending.Reaped)) {
        return ending;
    }
    const pid_t self = ::getpid();
    // Helpers whose own parent ends from here on come to us to be reaped, not to init.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ending.Asked = SignalAll(self, SIGTERM);
    const Clock::time_point asked = Clock::now();
    while (ReapEnded(ending.Reaped)) {
        if (Clock::now() - asked >= grace) {
            ending.Killed = SignalAll(self, SIGKILL);
            const Clock::time_point killed = Clock::now();
            while (ReapEnded(ending.Reaped) && Clock::now() - killed < kAfterKill) {
                std::this_thread::sleep_for(kPoll);
            }
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return ending;
}

} // namespace tessaviro
