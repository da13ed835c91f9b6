#pragma once

#include <chrono>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tessaviro {

// What EndChildProcesses did: how many processes it asked to end, how many of them it
// had to kill, and how many it reaped.
struct ChildEnding {
    int Asked = 0;
    int Killed = 0;
    int Reaped = 0;
};

// Ends every process this one started, and their own, before this one exits: the web
// engine's helpers end only once the engine's sockets close, which is after the player
// has gone, and a host (XScreenSaver, xsecurelock) or an init that does not reap would
// be left with them as zombies or orphans. From here on this process takes in its
// orphaned descendants (a child subreaper), asks every descendant to end (SIGTERM),
// kills what is left after `grace`, and reaps every one. Call it last, once nothing of
// ours waits for a child of its own. Nothing happens when there are no children.
ChildEnding EndChildProcesses(std::chrono::milliseconds grace);

// The descendants of `root` in a table of (process, parent) pairs, each before its own
// descendants; a loop in the table (a process reused while the table was read) ends.
std::vector<pid_t> Descendants(pid_t root, const std::vector<std::pair<pid_t, pid_t>>& table);

// Every process of the system with its parent, as /proc tells it now.
std::vector<std::pair<pid_t, pid_t>> ProcessTable();

} // namespace tessaviro
