// The player's process, with stand-in players (shell scripts): what it is started with,
// how it is ended when it will not end, and that it does not outlive the watcher.

#include "SaverProcess.h"

#include "IdleTestApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

namespace tessaviro::idle {
namespace {

using std::chrono::milliseconds;

// Gone, or a zombie no one has reaped yet (an orphan's parent here may be an init that
// never does): either way it runs no more.
bool Dead(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

class SaverProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::EnsureApplication(); }

    // A stand-in player: a shell script with this body.
    QString Player(const QByteArray& body) {
        const QString path = dir.filePath("player");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\ncd '" + dir.path().toLocal8Bit() + "'\n" + body);
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    // Runs the event loop until `done` or a generous limit (a guard against a hang,
    // not a measure of speed).
    static bool Await(const std::function<bool()>& done, milliseconds limit = milliseconds(15000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    QByteArray Read(const QString& name) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

    pid_t ReadPid(const QString& name) const { return static_cast<pid_t>(Read(name).toLongLong()); }

    QTemporaryDir dir;
};

TEST(PlayerPlatform, WaylandWhenItsDisplayIsSetElseX11) {
    struct Case {
        const char* wayland; // nullptr: unset
        const char* display;
        const char* platform;
    };
    const Case cases[] = {
        {"wayland-0", ":0", "wayland"}, {"wayland-1", nullptr, "wayland"},
        {nullptr, ":0", "xcb"},         {"", ":0", "xcb"},
        {nullptr, nullptr, "xcb"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        environment.insert("XDG_SESSION_TYPE", "wayland"); // not asked
        if (c.wayland) {
            environment.insert("WAYLAND_DISPLAY", c.wayland);
        }
        if (c.display) {
            environment.insert("DISPLAY", c.display);
        }
        EXPECT_EQ(PlayerPlatform(environment), QString(c.platform)) << (c.wayland ? c.wayland : "(unset)");
    }
}

TEST_F(SaverProcessTest, ThePlayerGetsTheSaverAndThePlatformAndAGroupOfItsOwn) {
    const QString player = Player("printf '%s\\n' \"$@\" > args\n"
                                  "echo \"$QT_QPA_PLATFORM\" > platform\n"
                                  "echo $$ > pid\n"
                                  "cut -d' ' -f5 /proc/$$/stat > group\n");
    const QByteArray oldWayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    SaverProcess process(player, "some dir/-saver.scr");
    int ended = 0;
    QObject::connect(&process, &SaverLauncher::Ended, [&ended] { ++ended; });
    ASSERT_TRUE(process.Start()) << process.Problem().toStdString();
    if (oldWayland.isNull()) {
        qunsetenv("WAYLAND_DISPLAY");
    } else {
        qputenv("WAYLAND_DISPLAY", oldWayland);
    }
    EXPECT_TRUE(process.Running());
    ASSERT_TRUE(Await([&] { return ended > 0; }));
    EXPECT_FALSE(process.Running());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Read("args"),
              "--package\n" + QDir::current().absoluteFilePath("some dir/-saver.scr").toLocal8Bit() + "\n/s");
    EXPECT_EQ(Read("platform"), "wayland");
    EXPECT_EQ(Read("group"), Read("pid")) << "the player leads a process group of its own";
    EXPECT_NE(ReadPid("group"), ::getpgrp());
}

TEST_F(SaverProcessTest, APlayerThatCannotStartSaysWhyAndNeverEnds) {
    SaverProcess process(dir.filePath("no-such-player"), "s.scr");
    int ended = 0;
    QObject::connect(&process, &SaverLauncher::Ended, [&ended] { ++ended; });
    EXPECT_FALSE(process.Start());
    EXPECT_TRUE(process.Problem().contains("no-such-player")) << process.Problem().toStdString();
    EXPECT_FALSE(process.Running());
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 0);
}

TEST_F(SaverProcessTest, StopEndsTheWholeGroupKillingWhatIgnoresTheRequest) {
    struct Case {
        const char* name;
        QByteArray script;
        bool somethingIgnoresTerm;
        milliseconds grace;
    };
    const Case cases[] = {
        {"a player that ignores SIGTERM, as does its child",
         "trap '' TERM\nsleep 60 &\necho $! > child\necho $$ > pid\nwait\n", true, milliseconds(2000)},
        {"a player that ends, leaving a child that ignores SIGTERM",
         // The child says it is there once it ignores SIGTERM.
         "sh -c 'trap \"\" TERM; echo $$ > child; exec sleep 60' &\n"
         "while [ ! -s child ]; do sleep 0.01; done\necho $$ > pid\nwait\n",
         true, milliseconds(500)},
        {"a player and child that end when asked", "sleep 60 &\necho $! > child\necho $$ > pid\nwait\n",
         false, milliseconds(500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.filePath("pid"));
        QFile::remove(dir.filePath("child"));
        SaverProcess process(Player(c.script), "s.scr", nullptr, c.grace);
        int ended = 0;
        QObject::connect(&process, &SaverLauncher::Ended, [&ended] { ++ended; });
        ASSERT_TRUE(process.Start());
        ASSERT_TRUE(Await([&] { return ReadPid("pid") > 0; }));
        const pid_t player = ReadPid("pid");
        const pid_t child = ReadPid("child");
        ASSERT_GT(child, 0);
        EXPECT_EQ(process.ProcessId(), player);

        process.Stop();
        if (c.somethingIgnoresTerm) {
            // Well inside the grace time: what ignores SIGTERM is still there.
            Await([] { return false; }, c.grace / 4);
            EXPECT_EQ(ended, 0);
            EXPECT_FALSE(Dead(child));
        }
        ASSERT_TRUE(Await([&] { return ended > 0; }));
        EXPECT_EQ(ended, 1);
        EXPECT_TRUE(Dead(player));
        EXPECT_TRUE(Dead(child)) << "the player's child went with the group";
        EXPECT_FALSE(process.Running());
    }
}

TEST_F(SaverProcessTest, AWatcherThatDiesTakesThePlayerWithIt) {
    const QString player = Player("echo $$ > pid\nexec sleep 60 </dev/null >/dev/null 2>&1\n");
    const QString pidFile = dir.filePath("pid");
    // The watcher here is a child process that starts the player and dies at once,
    // without ending it.
    EXPECT_EXIT(
        {
            // The test reads the dying watcher's pipes to their end: the player must
            // not hold them open, or a player that outlives it passes as one that died.
            for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System)) {
                if (fd.toInt() > 2) {
                    ::fcntl(fd.toInt(), F_SETFD, FD_CLOEXEC);
                }
            }
            SaverProcess process(player, "s.scr");
            if (!process.Start()) {
                ::_exit(3);
            }
            for (int i = 0; i < 1000 && !QFile::exists(pidFile); ++i) {
                QThread::msleep(10);
            }
            ::_exit(QFile::exists(pidFile) ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    const pid_t pid = ReadPid("pid");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Await([pid] { return Dead(pid); })) << "the player outlived its watcher";
}

} // namespace
} // namespace tessaviro::idle
