// The package tool's desktop commands, run as programs the way a file manager and a
// person would: thumbnail, install-saver, uninstall-saver.

#include "package/fixtures/SaverFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace tessaviro {
namespace {

using testing::BasicContent;
using testing::PictureBytes;
using testing::SolidPicture;
using testing::StretchedSlide;
using testing::WriteFixture;

// The path is fixed when the test is built, so these tests run the tool from the build tree and
// need it built first.
QString PkgTool() {
    return QStringLiteral(TESSAVIRO_BUILD_DIR "/tools/pkg/tessaviro-pkg");
}

QString PlayerPath() {
    return QStringLiteral(TESSAVIRO_BUILD_DIR "/src/app/tessaviro");
}

// An unreadable or missing file reads as an empty string, so the `contains` checks on it fail
// instead of the test stopping.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A status of -1 marks a run that timed out or did not exit normally; the `{}` returned on timeout
// also leaves both outputs empty.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

class DesktopCommands : public ::testing::Test {
protected:
    // The tool with HOME and the data directory inside the scratch directory.
    ToolRun Tool(const QStringList& args) { return Run(PkgTool(), args, Environment()); }
    // Starts from the test's own environment and moves HOME and XDG_DATA_HOME into the scratch
    // directory, so `~/.xscreensaver` and the saver copies land there and not in the real home; a
    // cache location set outside is dropped.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", Home());
        env.insert("XDG_DATA_HOME", Home() + "/share");
        env.remove("XDG_CACHE_HOME");
        return env;
    }
    // Waits up to 60 seconds, then kills the process and returns the default run. A crash gives -1
    // rather than an exit code, so it can never pass as 0.
    static ToolRun Run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    // SetUp creates this directory before each test; `QTemporaryDir` removes it all afterwards.
    QString Home() const { return dir.path() + "/home"; }
    QString List() const { return Home() + "/.xscreensaver"; }
    QString ReadList() const {
        QFile f(List());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Writes a fresh two-slide package under `name` on each call and returns its path.
    QString Saver(const char* name = "saver.scr") {
        // A Flash slide first: the thumbnail passes it for the first picture.
        PackageItem flash = StretchedSlide({'F', 'W', 'S', 6, 20, 0, 0, 0}, ".swf");

        // 320 x 180 is 16:9, blue on the left half and yellow from x = 160. At 256 x 144 the
        // halves split at x = 128, so x = 60 is blue and x = 200 is yellow.
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(QColor(30, 90, 200));
        for (int y = 0; y < 180; ++y) {
            for (int x = 160; x < 320; ++x) {
                image.setPixel(x, y, qRgb(250, 200, 40));
            }
        }
        PackageItem picture = StretchedSlide(PictureBytes(image, "PNG"), ".png");
        PackageContent content = BasicContent({flash, picture});
        // The embedded double quotes let the install test check how the name is quoted in the
        // list.
        content.extra.Title = "Sea \"Blue\" Dreams";
        return WriteFixture(dir, name, content);
    }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(Home())); }

    QTemporaryDir dir;
};

// `--size 256` must give a 256 x 144 image, the 16:9 shape of the picture slide.
TEST_F(DesktopCommands, ThumbnailIsTheFirstPictureSlideAt16To9) {
    const QString out = dir.filePath("thumb.png");
    ToolRun run = Tool({"thumbnail", Saver(), "-o", out, "--size", "256"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage thumb(out);
    ASSERT_EQ(thumb.size(), QSize(256, 144));
    // The stretched picture fills the 16:9 screen: blue on the left, yellow on the right.
    EXPECT_LT(qBlue(thumb.pixel(60, 72)) - 200, 8);
    // Yellow is (250, 200, 40). The thresholds 240 and 190 leave room for the scaling to blend a
    // few levels.
    EXPECT_GT(qRed(thumb.pixel(200, 72)), 240);
    EXPECT_GT(qGreen(thumb.pixel(200, 72)), 190);
}

// Six inputs that cannot give a thumbnail: 200000 bytes of 'M', an empty file, a package whose two
// slides are damaged, a truncated saver, a directory and a missing path. Each must exit with 1,
// explain on stderr and create no file.
TEST_F(DesktopCommands, ThumbnailOfAnythingElseFailsWithoutOutput) {
    const QString junk = dir.filePath("junk.scr");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(200000, 'M'));
    f.close();
    QFile empty(dir.filePath("empty.scr"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A package whose every slide is a damaged picture.
    PackageContent broken = BasicContent({StretchedSlide({'B', 'M', 1, 2, 3}, ".bmp"),
                                          StretchedSlide(std::vector<uint8_t>(5000, 0xFF), ".jpg")});
    const QString damaged = WriteFixture(dir, "damaged.scr", broken);
    // A saver cut short: its package's marker is gone.
    const QString whole = Saver("whole.scr");
    QFile cut(whole);
    // Resizing in place drops the last 7 bytes of the file.
    ASSERT_TRUE(cut.resize(cut.size() - 7));
    for (const QString& input :
         {junk, dir.filePath("empty.scr"), damaged, whole, dir.path(), dir.filePath("none")}) {
        SCOPED_TRACE(input.toStdString());
        // The same output path serves every input, which works only because no failed run may
        // create it.
        const QString out = dir.filePath("never.png");
        ToolRun run = Tool({"thumbnail", input, "-o", out, "--size", "128"});
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_FALSE(QFile::exists(out));
    }
    // Status 2 marks bad arguments, kept apart from 1 for an input that cannot be used: here a
    // size of 0 and a missing `-o`.
    EXPECT_EQ(Tool({"thumbnail", junk, "-o", dir.filePath("x.png"), "--size", "0"}).status, 2);
    EXPECT_EQ(Tool({"thumbnail", junk, "--size", "64"}).status, 2);
}

TEST_F(DesktopCommands, InstallAndUninstallASaverForXScreenSaver) {
    const QString saver = Saver();
    ToolRun first = Tool({"install-saver", saver, "--select"});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    QString list = ReadList();
    // The name comes from the title, its quotes made safe for the list.
    const QString copy = Home() + "/share/tessaviro/savers/";
    // Capture 1 is the player program, which must end in `/tessaviro`; capture 2 is the saver copy
    // passed after `--package`. The title's double quotes must appear as single quotes.
    const QRegularExpression entry(
        QStringLiteral("\"Sea 'Blue' Dreams\"\\t(\\S+/tessaviro) --package (\\S+) -root"));
    const QRegularExpressionMatch match = entry.match(list);
    ASSERT_TRUE(match.hasMatch()) << list.toStdString();
    EXPECT_TRUE(QFileInfo(match.captured(1)).isExecutable());
    const QString copied = match.captured(2);
    EXPECT_TRUE(copied.startsWith(copy)) << copied.toStdString();
    QFile original(saver), copyFile(copied);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), copyFile.readAll());
    EXPECT_FALSE(QFileInfo(copied).isExecutable()) << "the copy is played, never run";
    // `--select` puts XScreenSaver in single-saver mode.
    EXPECT_TRUE(list.contains("mode:\t\tone\n"));
    // The check runs only where XScreenSaver's system defaults are installed, since only then are
    // its own savers expected in the list.
    if (QFile::exists("/etc/X11/app-defaults/XScreenSaver")) {
        EXPECT_TRUE(list.contains("maze --root")) << "the system's savers stay in the list";
    }

    // Again, under the same name: replaced, not doubled; under another: a second entry.
    ASSERT_EQ(Tool({"install-saver", saver}).status, 0);
    EXPECT_EQ(ReadList().count("Sea 'Blue' Dreams"), 1);
    // Rewriting an existing list must leave a `.bak` beside it.
    EXPECT_TRUE(QFile::exists(List() + ".bak"));
    ToolRun named = Tool({"install-saver", saver, "--name", "Evening"});
    ASSERT_EQ(named.status, 0) << named.err.toStdString();
    EXPECT_EQ(ReadList().count("\"Evening\""), 1);

    // Refusals leave the list as it was.
    const QString before = ReadList();
    QFile junk(dir.filePath("junk.scr"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a saver");
    junk.close();
    // Not a saver gives 1; a name containing a double quote and a missing argument give 2; an
    // unknown name to remove gives 1.
    EXPECT_EQ(Tool({"install-saver", junk.fileName()}).status, 1);
    EXPECT_EQ(Tool({"install-saver", saver, "--name", "bad\"name"}).status, 2);
    EXPECT_EQ(Tool({"install-saver"}).status, 2);
    EXPECT_EQ(Tool({"uninstall-saver", "maze"}).status, 1);
    // Compared in full: none of the four refusals may change a byte.
    EXPECT_EQ(ReadList(), before);

    // It was XScreenSaver's one saver: the one after it takes its place, and says so.
    ToolRun removed = Tool({"uninstall-saver", "Sea 'Blue' Dreams"});
    ASSERT_EQ(removed.status, 0) << removed.err.toStdString();
    // The tool reports the new choice by entry number on stdout.
    const QRegularExpressionMatch now =
        QRegularExpression(QStringLiteral("now runs \"Evening\" \\(entry (\\d+)\\)")).match(removed.out);
    ASSERT_TRUE(now.hasMatch()) << removed.out.toStdString();
    // The list's `selected:` is that number minus one, so the message counts from 1 and the list
    // from 0.
    EXPECT_TRUE(ReadList().contains(QStringLiteral("selected:\t%1\n").arg(now.captured(1).toInt() - 1)))
        << ReadList().toStdString();
    EXPECT_TRUE(ReadList().contains("mode:\t\tone\n"));
    EXPECT_FALSE(ReadList().contains("Sea 'Blue' Dreams"));
    EXPECT_TRUE(ReadList().contains("\"Evening\""));
    EXPECT_FALSE(QFile::exists(copied));
    // A second removal finds no entry and fails with 1.
    EXPECT_EQ(Tool({"uninstall-saver", "Sea 'Blue' Dreams"}).status, 1);
}

// --idle makes the saver tessaviro-idle's, started with the session by a systemd user
// unit where a user manager answers, else by an autostart entry; ~/.xscreensaver is left
// alone; uninstall-saver undoes all of it. A stand-in systemctl records what it is asked.
TEST_F(DesktopCommands, InstallForTheIdleWatcherAndUninstall) {
    // HOME is shared by both passes, so each pass's uninstall must clear what its install wrote,
    // or the second pass's existence checks would see files left from the first.
    for (const bool managerRuns : {true, false}) {
        SCOPED_TRACE(managerRuns ? "with a systemd user manager" : "without one");
        const QString bin = dir.filePath(managerRuns ? "bin-systemd" : "bin-none");
        const QString calls = bin + "/calls";
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile stand(bin + "/systemctl");
        ASSERT_TRUE(stand.open(QIODevice::WriteOnly));
        // The script appends its arguments to `calls` and exits with 0 or 1. That exit code is
        // what the tool sees when it asks whether a user manager answers.
        stand.write(QStringLiteral("#!/bin/sh\necho \"$*\" >>'%1'\nexit %2\n")
                        .arg(calls)
                        .arg(managerRuns ? 0 : 1)
                        .toUtf8());
        stand.close();
        // Only the owner's execute bit is needed for the tool to run it.
        stand.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = Environment();
        // Putting `bin` first makes this script the `systemctl` the tool finds.
        env.insert("PATH", bin + ":/usr/bin:/bin");
        // With XDG_CONFIG_HOME unset, the test expects the configuration under `Home()/.config`.
        env.remove("XDG_CONFIG_HOME");
        const QString config = Home() + "/.config";

        // `--after` and `--lock-after` must come back as `after=90` and `lock-after=300` in the
        // configuration file.
        const ToolRun run =
            Run(PkgTool(), {"install-saver", Saver(), "--idle", "--after", "90", "--lock-after", "300"}, env);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QString conf = ReadText(config + "/tessaviro-idle.conf");
        const QString copy = Home() + "/share/tessaviro/savers/";
        EXPECT_TRUE(conf.contains("saver=" + copy)) << conf.toStdString();
        EXPECT_TRUE(conf.contains("after=90")) << conf.toStdString();
        EXPECT_TRUE(conf.contains("lock-after=300")) << conf.toStdString();
        EXPECT_FALSE(QFile::exists(List())) << "XScreenSaver's list is not touched";
        const QString unit = config + "/systemd/user/tessaviro-idle.service";
        const QString autostart = config + "/autostart/tessaviro-idle.desktop";
        EXPECT_EQ(QFile::exists(unit), managerRuns);
        EXPECT_EQ(QFile::exists(autostart), !managerRuns) << "one way to start, never both";
        const QString started = ReadText(managerRuns ? unit : autostart);
        // `ExecStart=` is the unit's key and `Exec=` the autostart entry's; either way it must
        // name an absolute path to tessaviro-idle.
        EXPECT_TRUE(QRegularExpression("(ExecStart|Exec)=/\\S+/tessaviro-idle\n").match(started).hasMatch())
            << started.toStdString();
        if (managerRuns) {
            EXPECT_TRUE(ReadText(calls).contains("enable --now tessaviro-idle.service"))
                << ReadText(calls).toStdString();
        }
        // The output must give an `exec /` line for sway's configuration.
        EXPECT_TRUE(run.out.contains("exec /")) << "the line for sway: " << run.out.toStdString();

        const ToolRun removed = Run(PkgTool(), {"uninstall-saver", "Sea 'Blue' Dreams"}, env);
        ASSERT_EQ(removed.status, 0) << removed.err.toStdString();
        EXPECT_FALSE(QFile::exists(config + "/tessaviro-idle.conf"));
        EXPECT_FALSE(QFile::exists(unit));
        EXPECT_FALSE(QFile::exists(autostart));
        // Uninstalling must also delete the copied saver.
        EXPECT_TRUE(QDir(copy).isEmpty());
        if (managerRuns) {
            EXPECT_TRUE(ReadText(calls).contains("disable --now tessaviro-idle.service"));
        }
    }
    // Each combination is rejected as a usage error: `--after` without `--idle`, a zero delay, and
    // `--idle` with `--select`.
    EXPECT_EQ(Tool({"install-saver", Saver(), "--after", "90"}).status, 2) << "--after goes with --idle";
    EXPECT_EQ(Tool({"install-saver", Saver(), "--idle", "--after", "0"}).status, 2);
    EXPECT_EQ(Tool({"install-saver", Saver(), "--idle", "--select"}).status, 2);
}

TEST_F(DesktopCommands, AListThatCannotBeWrittenFailsAndKeepsNoCopy) {
    // A directory at the list's path makes writing the list fail.
    ASSERT_TRUE(QDir().mkpath(List())); // a directory where the file should be
    ToolRun run = Tool({"install-saver", Saver()});
    EXPECT_EQ(run.status, 1);
    // The saver copy must not outlive the failed install.
    EXPECT_TRUE(QDir(Home() + "/share/tessaviro/savers").isEmpty());
}

// Qt warns on stderr about a runtime directory that is missing or not the user's
// alone; the programs put a private one in its place before Qt looks.
TEST_F(DesktopCommands, NoProgramWarnsAboutTheRuntimeDirectory) {
    // The directory is also readable and searchable by others, so it is not the user's alone.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("open")));
    ASSERT_TRUE(QFile::setPermissions(
        dir.filePath("open"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The cases are unset, shared with others, missing, a plain file and a relative path.
    const std::optional<QString> runtimes[] = {std::nullopt, dir.filePath("open"),
                                               dir.filePath("missing/dir"), dir.filePath("file"),
                                               QStringLiteral("relative")};
    const QString saver = Saver();
    for (const std::optional<QString>& runtime : runtimes) {
        SCOPED_TRACE(runtime.value_or("unset").toStdString());
        QProcessEnvironment env = Environment();
        // The offscreen platform lets both programs make a GUI application without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The conditional is used only for its effect, setting or clearing the variable.
        runtime ? env.insert("XDG_RUNTIME_DIR", *runtime) : env.remove("XDG_RUNTIME_DIR");
        // The tool's pictures need a GUI application. The player makes its own before
        // it finds its saver missing, then waits on its message: it is stopped once Qt
        // has had the time to speak.
        const ToolRun tool =
            Run(PkgTool(), {"thumbnail", saver, "-o", dir.filePath("t.png"), "--size", "64"}, env);
        EXPECT_EQ(tool.status, 0) << tool.err.toStdString();
        QProcess player;
        player.setProcessEnvironment(env);
        // `none.scr` does not exist, so the player only starts, reports, and waits.
        player.start(PlayerPath(), {"--package", dir.filePath("none.scr"), "/s"});
        ASSERT_TRUE(player.waitForStarted(5000));
        // The player is given up to three seconds to write its warnings before it is killed.
        player.waitForFinished(3000);
        player.kill();
        player.waitForFinished(5000);
        // Both the tool's and the player's stderr must be free of runtime-directory warnings.
        for (const QString& err : {tool.err, QString::fromLocal8Bit(player.readAllStandardError())}) {
            EXPECT_FALSE(err.contains("XDG_RUNTIME_DIR")) << err.toStdString();
            EXPECT_FALSE(err.contains("runtime directory")) << err.toStdString();
        }
        EXPECT_TRUE(QFileInfo(dir.filePath("t.png")).isFile());
    }
    // The user's own directories are left as they were.
    EXPECT_EQ(QFileInfo(dir.filePath("open")).permissions() & QFileDevice::ExeOther, QFileDevice::ExeOther);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

} // namespace
} // namespace tessaviro
