// The command line, the configuration file (read and written), which of them wins,
// and where the default player is.

#include "Options.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tessaviro::idle {
namespace {

using std::chrono::seconds;

// Each case gives arguments and either the settings expected or a fragment the error must contain.
// The bounds for --after are 1 and 2147483: one more is refused. In milliseconds, 2147483 s is
// 2147483000, under the signed 32-bit maximum 2147483647, while 2147484 s is 2147484000, over it.
TEST(IdleCommandLine, OptionsTheirValuesAndTheMistakes) {
    struct Case {
        QStringList args;
        IdleSettings settings;
        QString errorPart; // empty: no error
        // Verbose and Help default to false, so the error cases need not spell them out.
        bool verbose = false;
        bool help = false;
    };
    // Some cases pin parsing rules. A value after --saver is taken even when it starts with a
    // dash. --help does not stop parsing, so a later unknown option is still an error. "--saver"
    // with nothing after it and "--saver=" with an empty value give different messages. A bare
    // word is refused. Only exact option names count, so "--saver-file" is unknown and not a
    // prefix match.
    const Case cases[] = {
        {{}, {}, {}},
        {{"--saver", "/a/b.scr", "--after", "120", "--lock-after", "0"},
         {QString("/a/b.scr"), seconds(120), seconds(0), {}, {}},
         {}},
        {{"--after=5", "--lock-after=30", "--player=/usr/local/bin/tessaviro", "--backend=x11", "--verbose"},
         {{}, seconds(5), seconds(30), QString("/usr/local/bin/tessaviro"), BackendChoice::X11},
         {},
         true},
        {{"--backend", "gnome"}, {{}, {}, {}, {}, BackendChoice::Gnome}, {}},
        {{"--backend", "wayland"}, {{}, {}, {}, {}, BackendChoice::Wayland}, {}},
        {{"--backend", "auto"}, {{}, {}, {}, {}, BackendChoice::Auto}, {}},
        {{"--saver", "-odd name.scr"}, {QString("-odd name.scr"), {}, {}, {}, {}}, {}},
        {{"--after", "2147483"}, {{}, seconds(2147483), {}, {}, {}}, {}},
        {{"-h"}, {}, {}, false, true},
        {{"--help", "--bogus"}, {}, "unknown option --bogus"},
        {{"--after", "0"}, {}, "--after takes whole seconds from 1"},
        {{"--after", "2147484"}, {}, "--after takes whole seconds"},
        {{"--after", "-5"}, {}, "--after takes whole seconds"},
        {{"--after", "1.5"}, {}, "--after takes whole seconds"},
        {{"--after", "+5"}, {}, "--after takes whole seconds"},
        {{"--after", "99999999999999999999"}, {}, "--after takes whole seconds"},
        {{"--lock-after", "x"}, {}, "--lock-after takes whole seconds from 0"},
        {{"--backend", "kde"}, {}, "backend is one of auto, gnome, wayland, x11"},
        {{"--saver"}, {}, "--saver takes a value"},
        {{"--saver="}, {}, "--saver takes a file"},
        {{"saver.scr"}, {}, "unexpected argument \"saver.scr\""},
        {{"-s"}, {}, "unknown option -s"},
        {{"--saver-file=x"}, {}, "unknown option --saver-file"},
    };
    for (const Case& c : cases) {
        // Every failure inside the loop is labelled with the case's arguments joined by spaces.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const IdleCommandLine line = ParseIdleCommandLine(c.args);
        // On error only the message is checked, since nothing is promised about the settings then;
        // continue skips the field comparisons.
        if (!c.errorPart.isEmpty()) {
            EXPECT_TRUE(line.Error.contains(c.errorPart)) << line.Error.toStdString();
            continue;
        }
        // On success the error must be exactly empty, and each field is compared on its own, with
        // unset optionals on both sides comparing equal.
        EXPECT_EQ(line.Error, QString());
        EXPECT_EQ(line.Settings.Saver, c.settings.Saver);
        EXPECT_EQ(line.Settings.After, c.settings.After);
        EXPECT_EQ(line.Settings.LockAfter, c.settings.LockAfter);
        EXPECT_EQ(line.Settings.Player, c.settings.Player);
        EXPECT_EQ(line.Settings.Backend, c.settings.Backend);
        EXPECT_EQ(line.Verbose, c.verbose);
        EXPECT_EQ(line.Help, c.help);
    }
}

// Each Write makes a new numbered file in a temporary directory, which is removed with the
// fixture; path keeps the latest one so error messages can be checked against it.
class IdleConfigTest : public ::testing::Test {
protected:
    // A new file each time: QSettings keeps what it read of a file for the process, and
    // a file rewritten within the same second can look unchanged to it.
    QString Write(const QByteArray& text) {
        // The pre-increment names the files tessaviro-idle-1.conf, tessaviro-idle-2.conf and so
        // on, so no name is reused within a test.
        path = dir.filePath(QString("tessaviro-idle-%1.conf").arg(++files));
        QFile file(path);
        // This is EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The QFile is closed when it goes out of scope at the return, so the text is on disk
        // before the caller reads the path.
        file.write(text);
        return path;
    }

    QTemporaryDir dir;
    int files = 0;
    QString path;
};

// Accepted forms include # and ; comment lines, a [General] section that acts like top-level keys,
// spaces around the = that are trimmed while spaces inside the value stay, a quoted value holding
// a comma, and non-ASCII text. An empty file sets nothing. In QSettings' INI format an unquoted
// comma turns a value into a list, which is why that form is reported as an error. Keys inside
// other sections are named with a slash, as in saver/file.
TEST_F(IdleConfigTest, FilesAsPeopleWriteThem) {
    struct Case {
        QByteArray text;
        IdleSettings settings;
        QString errorPart;
    };
    const Case cases[] = {
        {"saver=/home/me/Garden.scr\nafter=300\nlock-after=60\n",
         {QString("/home/me/Garden.scr"), seconds(300), seconds(60), {}, {}},
         {}},
        {"# my saver\n[General]\nsaver = /home/me/My Garden.scr\n; ten minutes\nafter=600\nbackend=x11\n"
         "player=/opt/t/tessaviro\n",
         {QString("/home/me/My Garden.scr"),
          seconds(600),
          {},
          QString("/opt/t/tessaviro"),
          BackendChoice::X11},
         {}},
        {"saver=\"/home/me/a, b.scr\"\n", {QString("/home/me/a, b.scr"), {}, {}, {}, {}}, {}},
        {"saver=/home/me/Gärten.scr\n", {QString("/home/me/Gärten.scr"), {}, {}, {}, {}}, {}},
        {"", {}, {}},
        {"saver=/home/me/a, b.scr\n", {}, "saver: a value holding a comma goes in double quotes"},
        {"saver=Garden.scr\n", {}, "saver takes an absolute path"},
        {"player=tessaviro\n", {}, "player takes an absolute path"},
        {"after=soon\n", {}, "after takes whole seconds"},
        {"after=0\n", {}, "after takes whole seconds from 1"},
        {"lock-after=-1\n", {}, "lock-after takes whole seconds from 0"},
        {"backend=sway\n", {}, "backend is one of"},
        {"idle=600\n", {}, "unknown key idle"},
        {"[saver]\nfile=/a.scr\n", {}, "unknown key saver/file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const IdleConfig config = ReadIdleConfig(Write(c.text));
        if (!c.errorPart.isEmpty()) {
            EXPECT_TRUE(config.Error.contains(c.errorPart)) << config.Error.toStdString();
            // Whatever the fault, the message starts with the path of the file read, here the one
            // Write just made.
            EXPECT_TRUE(config.Error.startsWith(path)) << "the message names the file";
            continue;
        }
        EXPECT_EQ(config.Error, QString());
        EXPECT_EQ(config.Settings.Saver, c.settings.Saver);
        EXPECT_EQ(config.Settings.After, c.settings.After);
        EXPECT_EQ(config.Settings.LockAfter, c.settings.LockAfter);
        EXPECT_EQ(config.Settings.Player, c.settings.Player);
        EXPECT_EQ(config.Settings.Backend, c.settings.Backend);
    }
}

TEST_F(IdleConfigTest, AMissingFileIsNoErrorAndAnUnreadableOneIs) {
    // A path that does not exist gives no error and leaves every setting unset.
    const IdleConfig missing = ReadIdleConfig(dir.filePath("none.conf"));
    EXPECT_EQ(missing.Error, QString());
    EXPECT_FALSE(missing.Settings.Saver.has_value());
    // A directory in place of the file is an error.
    EXPECT_FALSE(ReadIdleConfig(dir.path()).Error.isEmpty()) << "a directory";
}

// The seeded file holds after and lock-after. WriteIdleConfig writes only the values that are set
// and returns an empty string on success. The saver path, with its comma, quotes, equals sign,
// percent sign and non-ASCII letter, must read back unchanged.
TEST_F(IdleConfigTest, WhatIsWrittenReadsBackAndOtherKeysStay) {
    Write("after=300\nlock-after=60\n");
    const QString saver = "/home/me/Gärten, \"alt\" = 1%.scr";
    IdleSettings values;
    values.Saver = saver;
    values.Player = QString("/usr/bin/tessaviro");
    values.After = seconds(900);
    EXPECT_EQ(WriteIdleConfig(path, values), QString());
    IdleConfig config = ReadIdleConfig(path);
    EXPECT_EQ(config.Error, QString());
    EXPECT_EQ(config.Settings.Saver, saver);
    EXPECT_EQ(config.Settings.Player, QString("/usr/bin/tessaviro"));
    EXPECT_EQ(config.Settings.After, seconds(900));
    EXPECT_EQ(config.Settings.LockAfter, seconds(60)) << "a key not written stays";

    // Reset so that the second write sets only Backend and LockAfter. The saver from the first
    // write must survive, and a LockAfter of zero is written as a value and not treated as unset.
    values = {};
    values.Backend = BackendChoice::Wayland;
    values.LockAfter = seconds(0);
    EXPECT_EQ(WriteIdleConfig(path, values), QString());
    config = ReadIdleConfig(path);
    EXPECT_EQ(config.Settings.Saver, saver);
    EXPECT_EQ(config.Settings.Backend, BackendChoice::Wayland);
    EXPECT_EQ(config.Settings.LockAfter, seconds(0));

    // A new file in a directory that is not there yet.
    const QString fresh = dir.filePath("config/sub/tessaviro-idle.conf");
    // Writing creates the missing parent directories.
    values = {};
    values.Saver = QString("/s.scr");
    EXPECT_EQ(WriteIdleConfig(fresh, values), QString());
    EXPECT_EQ(ReadIdleConfig(fresh).Settings.Saver, QString("/s.scr"));
}

// Per value: --after 20 beats the file's 300, while Saver and Backend come from the file because
// the line leaves them unset. LockAfter falls back to 0 and Player to an empty string, as neither
// source gives them. Verbose exists only on the command line.
TEST(IdleOptionsResolve, TheCommandLineWinsValueByValueOverTheFileOverTheDefaults) {
    IdleSettings file;
    file.Saver = QString("/file.scr");
    file.After = seconds(300);
    file.Backend = BackendChoice::X11;
    IdleCommandLine line = ParseIdleCommandLine({"--after", "20", "--verbose"});
    IdleOptions options = ResolveIdleOptions(line, file);
    EXPECT_EQ(options.Saver, QString("/file.scr"));
    EXPECT_EQ(options.After, seconds(20));
    EXPECT_EQ(options.LockAfter, seconds(0));
    EXPECT_EQ(options.Backend, BackendChoice::X11);
    EXPECT_EQ(options.Player, QString());
    EXPECT_TRUE(options.Verbose);

    // With both sources empty the defaults show: no saver, 600 seconds, Auto backend.
    options = ResolveIdleOptions(ParseIdleCommandLine({}), {});
    EXPECT_EQ(options.Saver, QString());
    EXPECT_EQ(options.After, seconds(600));
    EXPECT_EQ(options.Backend, BackendChoice::Auto);
}

// Only EXPECT is used before the restore at the end, so a failed check does not skip restoring the
// environment for later tests.
TEST(IdleOptionsConfigPath, FromXdgConfigHomeOrHome) {
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    qputenv("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(IdleConfigPath(), QString("/cfg/tessaviro-idle.conf"));
    // A relative XDG_CONFIG_HOME is treated like an unset one, falling back to HOME/.config.
    qputenv("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(IdleConfigPath(), QString("/home/someone/.config/tessaviro-idle.conf"))
        << "a relative one is ignored";
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(IdleConfigPath(), QString("/home/someone/.config/tessaviro-idle.conf"));
    qputenv("HOME", oldHome);
    // isNull tells an unset variable from one set to an empty string, so the original state is
    // restored exactly.
    if (oldConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
}

TEST(IdleDefaultPlayer, BesideThisProgramThenTheBuildTreesForItsOwnProgramThenTheInstalledOne) {
    const QString build = QString::fromLocal8Bit(std::getenv("TESSAVIRO_BUILD_DIR"));
    // The build directory comes from the environment. Without it the test stops here, before
    // comparing against paths under an empty prefix.
    ASSERT_FALSE(build.isEmpty());
    // The build tree's own program: its player is not beside it.
    EXPECT_EQ(QDir::cleanPath(DefaultPlayer(build + "/tools/idle/tessaviro-idle")),
              QDir::cleanPath(build + "/src/app/tessaviro"));

    // A tessaviro beside the program wins; one that cannot run does not count.
    QTemporaryDir dir;
    // The script is first written without the execute bit, so the next check shows that a
    // non-executable file beside the program is skipped. Adding ExeOwner then makes that same file
    // the one chosen.
    QFile beside(dir.filePath("tessaviro"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.write("#!/bin/sh\n");
    beside.close();
    const QString program = dir.filePath("tessaviro-idle");
    EXPECT_FALSE(DefaultPlayer(program).startsWith(dir.path())) << "not executable";
    beside.setPermissions(beside.permissions() | QFileDevice::ExeOwner);
    EXPECT_EQ(DefaultPlayer(program), dir.filePath("tessaviro"));

    // Anywhere else, and a program inside the build tree but not its own: the installed one.
    for (const QString& elsewhere :
         {QString("/nowhere/bin/tessaviro-idle"), build + "/tests/idle/tessaviro-idle", QString()}) {
        // The installed location is not known here, so the check is only that the result lies
        // outside the build tree and names a tessaviro. An empty program path also ends up here.
        const QString player = DefaultPlayer(elsewhere);
        EXPECT_FALSE(player.startsWith(build)) << elsewhere.toStdString();
        EXPECT_TRUE(player.endsWith("/tessaviro")) << player.toStdString();
    }
}

} // namespace
} // namespace tessaviro::idle
