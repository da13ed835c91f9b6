// One watcher per session: the session's name and its lock.

#include "SessionLock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace tessaviro::idle {
namespace {

// Each case runs through SessionName. Wayland wins when both are set, as in the first case, and a
// '/' becomes '_', so a full socket path stays one file name. For X11 a "unix" host is dropped, a
// ".screen" suffix is cut and ':' becomes '_', so ":0.1" and "unix:0" both give "x11-_0". With
// neither display set the name is empty.
TEST(SessionName, OneNamePerDisplayFitForAFileName) {
    struct Case {
        const char* wayland;
        const char* x11;
        const char* name;
    };
    const Case cases[] = {
        {"wayland-0", ":0", "wayland-wayland-0"},
        {"wayland-1", "", "wayland-wayland-1"},
        {"/run/user/1000/wayland-0", "", "wayland-_run_user_1000_wayland-0"},
        {"../../x", "", "wayland-.._.._x"},
        {"", ":0", "x11-_0"},
        {"", ":0.1", "x11-_0"},
        {"", "unix:0", "x11-_0"},
        {"", ":12", "x11-_12"},
        {"", "localhost:10.0", "x11-localhost_10"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionName(c.wayland, c.x11), QString(c.name)) << c.wayland << " " << c.x11;
    }
}

TEST(SessionLock, TheSecondWatcherOfASessionIsRefusedUntilTheFirstHasGone) {
    QTemporaryDir dir;
    auto first = std::make_unique<SessionLock>(dir.path(), "x11-_5");
    ASSERT_TRUE(first->Held()) << first->Problem().toStdString();

    const SessionLock second(dir.path(), "x11-_5");
    EXPECT_FALSE(second.Held());
    // The refusal names the holder's pid, and since both locks live in this process that pid is
    // getpid().
    EXPECT_TRUE(second.Problem().contains(QString("another tessaviro-idle (pid %1)").arg(::getpid())))
        << second.Problem().toStdString();

    // Locks are per name, so another session's name in the same directory is granted at once.
    const SessionLock otherSession(dir.path(), "x11-_6");
    EXPECT_TRUE(otherSession.Held());

    // Destroying the first lock gives it up, so a third lock on the same name is granted.
    first.reset();
    const SessionLock third(dir.path(), "x11-_5");
    EXPECT_TRUE(third.Held());

    // The directory does not exist, so opening the lock file fails and Held is false, with the
    // reason in Problem.
    const SessionLock nowhere(dir.filePath("missing"), "x11-_5");
    EXPECT_FALSE(nowhere.Held());
    EXPECT_TRUE(nowhere.Problem().contains("cannot open the lock file")) << nowhere.Problem().toStdString();
}

} // namespace
} // namespace tessaviro::idle
