/*
 * Tests the XDG directory helpers by pointing XDG_RUNTIME_DIR, XDG_CACHE_HOME, XDG_DATA_HOME,
 * XDG_CONFIG_HOME and HOME at fresh temporary directories, calling the helper, and inspecting what
 * it returned and created on disk. ScopedEnv puts each variable back when its scope ends, and
 * Scratch removes its directory when destroyed. In every test the Scratch is declared before the
 * ScopedEnv that points at it. Destruction runs in reverse order, so the variable is restored
 * before the directory it names disappears.
 */
#include "platform/XdgDirs.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaviro {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may be overwritten by a later setenv.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    // A variable that was absent before is unset again rather than set to an empty string, which
    // the code under test may treat differently.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; every caller passes a literal
    // or a name from a static case table.
    const char* name_;
    std::optional<std::string> old_;
};

// Each instance owns a new temporary directory that QTemporaryDir deletes, with its contents, on
// destruction.
class Scratch {
public:
    std::string Path() const { return dir_.path().toStdString(); }
    std::string File(const std::string& name) const { return Path() + "/" + name; }

private:
    QTemporaryDir dir_;
};

// Returns void because gtest's ASSERT macros can only be used in functions that return void; a
// failed open ends the calling test.
void Touch(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
}

// lstat does not follow a symlink, so a link reports its own type rather than the target's; on
// failure the zeroed mode is returned after the failure is recorded.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// With a usable runtime directory, the private directory is "<runtime>/tessaviro/", ending in a
// slash, a real directory, and mode 0700.
TEST(TempDir, IsPrivateAndOurs) {
    Scratch runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
    auto dir = TempDir();
    ASSERT_TRUE(dir.ok()) << dir.error().Text();
    EXPECT_EQ(*dir, runtime.Path() + "/tessaviro/");
    EXPECT_TRUE(S_ISDIR(ModeOf(*dir)));
    EXPECT_EQ(ModeOf(*dir) & 0777, 0700u);

    ::chmod(dir->c_str(), 0755);
    // A second call finds the directory already present but opened to 0755 by the test, and must
    // narrow it back to 0700.
    ASSERT_TRUE(TempDir().ok());
    EXPECT_EQ(ModeOf(*dir) & 0777, 0700u) << "opened permissions are closed again";
}

// A symlink to a real directory, a dangling symlink, and a plain file are each planted where the
// private directory belongs. Each must be refused rather than followed or replaced, and
// TempFileName, which builds on that directory, must fail too.
TEST(TempDir, RefusesWhatIsNotADirectoryOfItsOwn) {
    Scratch elsewhere;
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {"symlink to a directory",
         [&](const std::string& at) { ASSERT_EQ(::symlink(elsewhere.Path().c_str(), at.c_str()), 0); }},
        {"dangling symlink",
         [](const std::string& at) { ASSERT_EQ(::symlink("/nonexistent", at.c_str()), 0); }},
        {"file", Touch},
    };
    for (const auto& [what, plant] : cases) {
        // A fresh runtime directory per case keeps one planted entry from blocking the next.
        Scratch hostile;
        ScopedEnv env("XDG_RUNTIME_DIR", hostile.Path());
        plant(hostile.File("tessaviro"));
        auto dir = TempDir();
        ASSERT_FALSE(dir.ok()) << what;
        EXPECT_NE(dir.error().Text().find("not a directory of its own"), std::string::npos)
            << what << ": " << dir.error().Text();
        EXPECT_FALSE(TempFileName("SSIMG", ".jpg").ok()) << what;
    }
}

// With XDG_RUNTIME_DIR unset, the directory moves under the cache directory as "tessaviro/tmp/".
// Parents that do not yet exist, such as "deeper/cache", are created.
TEST(TempDir, FallsBackToTheCacheDir) {
    Scratch home;
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv homeEnv("HOME", home.Path());
    {
        ScopedEnv cacheEnv("XDG_CACHE_HOME", home.Path() + "/deeper/cache");
        auto dir = TempDir();
        ASSERT_TRUE(dir.ok()) << dir.error().Text();
        EXPECT_EQ(*dir, home.Path() + "/deeper/cache/tessaviro/tmp/");
        EXPECT_EQ(ModeOf(*dir) & 0777, 0700u);
    }
    // Unset, empty and relative values of XDG_CACHE_HOME are each ignored, so the fallback becomes
    // "$HOME/.cache/tessaviro/tmp/".
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/cache"}) {
        ScopedEnv cacheEnv("XDG_CACHE_HOME",
                           ignored ? std::optional<std::string>(ignored) : std::optional<std::string>());
        auto dir = TempDir();
        ASSERT_TRUE(dir.ok()) << dir.error().Text();
        EXPECT_EQ(*dir, home.Path() + "/.cache/tessaviro/tmp/") << (ignored ? ignored : "unset");
    }
    // A runtime directory that is not there is passed over too.
    ScopedEnv goneRuntime("XDG_RUNTIME_DIR", home.Path() + "/gone");
    auto dir = TempDir();
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(*dir, home.Path() + "/.cache/tessaviro/tmp/");
}

// Accepted names are the private directory plus base plus extension, e.g. "SSIMG" and ".jpg" give
// "<runtime>/tessaviro/SSIMG.jpg". Refused cases include slashes, a backslash, a joined name
// containing "..", a newline or DEL, and an empty or lone-dot base or extension.
TEST(TempFileName, OnlyNamesThatStayInTheDirectory) {
    Scratch runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
    const std::string dir = runtime.Path() + "/tessaviro/";
    struct Case {
        const char* base;
        const char* ext;
        bool ok;
    };
    const Case cases[] = {
        {"SSIMG", ".jpg", true}, {"SSIMG", "", true},
        {"SSIMG", ".J P", true}, {"SSIMG", "/../../x", false},
        {"SSIMG", "\\x", false}, {"SSIMG", ".a..", false},
        {"SSIMG", ".\n", false}, {"SSIMG", ".\x7f", false},
        {"SS.", ".x", false},    {"", "", false},
        {".", "", false},        {"", ".", false},
        {"a/b", ".x", false},
    };
    for (const Case& c : cases) {
        auto name = TempFileName(c.base, c.ext);
        // Base and extension are printed in quotes so that an empty string stays visible in the
        // failure message.
        ASSERT_EQ(name.ok(), c.ok) << '"' << c.base << "\" + \"" << c.ext << '"';
        if (c.ok) {
            EXPECT_EQ(*name, dir + c.base + c.ext);
        }
    }
}

// Qt accepts a runtime directory only when it is the user's own and closed to others;
// any other is replaced by a private one of ours, a good one left alone.
TEST(RuntimeDir, OnlyAUsableOneIsKept) {
    Scratch home;
    ScopedEnv homeEnv("HOME", home.Path());
    ScopedEnv cacheEnv("XDG_CACHE_HOME", home.Path() + "/cache");
    const std::string ours = home.Path() + "/cache/tessaviro/runtime";
    const std::string good = home.File("good");
    ASSERT_EQ(::mkdir(good.c_str(), 0700), 0);
    const std::string open = home.File("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    const std::string shut = home.File("shut");
    // Mode 0500 leaves the owner unable to write, so this directory is rejected even though others
    // are shut out.
    ASSERT_EQ(::mkdir(shut.c_str(), 0500), 0);
    Touch(home.File("file"));
    // The link case expects the link path itself to be kept, not its resolved target.
    ASSERT_EQ(::symlink(good.c_str(), home.File("link").c_str()), 0);
    struct Case {
        const char* what;
        std::optional<std::string> value;
        std::string expected;
    };
    const Case cases[] = {
        {"unset", std::nullopt, ours},
        {"empty", "", ours},
        {"relative", "run/user", ours},
        {"missing", home.File("missing"), ours},
        {"a file", home.File("file"), ours},
        {"open to others", open, ours},
        {"closed to its owner too", shut, ours},
        {"the user's own", good, good},
        {"a link to the user's own, as Qt follows it", home.File("link"), home.File("link")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env("XDG_RUNTIME_DIR", c.value);
        SetUpRuntimeDir();
        const char* now = std::getenv("XDG_RUNTIME_DIR");
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now, c.expected);
        struct stat st {};
        // stat follows the link, so the link case checks the mode of the directory it points to.
        ASSERT_EQ(::stat(now, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // The directory open to others was replaced, never narrowed, and no missing directory was
    // created.
    EXPECT_EQ(ModeOf(open) & 0777, 0755u) << "the user's directory is not touched";
    EXPECT_NE(::access(home.File("missing").c_str(), F_OK), 0);

    // Ours is checked as the private directory is: one opened is closed again, one
    // that is not a directory of its own is not used.
    ASSERT_EQ(::chmod(ours.c_str(), 0755), 0);
    {
        // With the variable unset, the fallback "ours" already exists from the loop but was opened
        // to 0755, and must be narrowed to 0700.
        ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
        SetUpRuntimeDir();
        EXPECT_EQ(ModeOf(ours) & 0777, 0700u);
    }
    ASSERT_EQ(::rmdir(ours.c_str()), 0);
    // Turning "ours" into a symlink to the open directory must make SetUpRuntimeDir leave the
    // variable unset.
    ASSERT_EQ(::symlink(open.c_str(), ours.c_str()), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
    SetUpRuntimeDir();
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr) << "left unset rather than pointed at another's";
}

// The directories that outlive a run: each from its variable, else under the home
// directory, created when missing, without a trailing separator.
TEST(UserDirs, DataAndConfigFollowTheirVariables) {
    // A table of function pointers runs WindowsDir and ConfigDir through the same checks, each
    // with its own variable and fallback under HOME.
    struct Case {
        const char* what;
        Result<std::string> (*dir)();
        const char* variable;
        const char* underHome;
    };
    const Case cases[] = {
        {"WindowsDir", WindowsDir, "XDG_DATA_HOME", "/.local/share/Tessaviro"},
        {"ConfigDir", ConfigDir, "XDG_CONFIG_HOME", "/.config/Tessaviro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch home;
        ScopedEnv homeEnv("HOME", home.Path());
        {
            // A set, absolute variable gives "<value>/Tessaviro", created with its missing
            // parents.
            ScopedEnv env(c.variable, home.Path() + "/set/by/variable");
            auto dir = c.dir();
            ASSERT_TRUE(dir.ok()) << dir.error().Text();
            EXPECT_EQ(*dir, home.Path() + "/set/by/variable/Tessaviro");
            EXPECT_TRUE(S_ISDIR(ModeOf(*dir)));
        }
        for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative"}) {
            ScopedEnv env(c.variable,
                          ignored ? std::optional<std::string>(ignored) : std::optional<std::string>());
            auto dir = c.dir();
            ASSERT_TRUE(dir.ok()) << dir.error().Text();
            EXPECT_EQ(*dir, home.Path() + c.underHome);
            EXPECT_TRUE(S_ISDIR(ModeOf(*dir)));
        }
        // A file where the directory or its parent belongs is an error, not a silent
        // success that only fails when something is written there.
        ScopedEnv env(c.variable, home.Path() + "/blocked");
        // Here the variable names a file, so the parent of "Tessaviro" is not a directory.
        Touch(home.Path() + "/blocked");
        EXPECT_FALSE(c.dir().ok());
        ASSERT_EQ(::mkdir((home.Path() + "/parent").c_str(), 0700), 0);
        ScopedEnv parentEnv(c.variable, home.Path() + "/parent");
        Touch(home.Path() + "/parent/Tessaviro");
        auto blocked = c.dir();
        ASSERT_FALSE(blocked.ok());
        // The second case must fail with a message naming the problem, not just return an error.
        EXPECT_NE(blocked.error().Text().find("not a directory"), std::string::npos)
            << blocked.error().Text();
    }
}

// Reading settings finds their directory without creating it; it is where ConfigDir
// puts it.
TEST(UserDirs, TheConfigPathIsNamedWithoutBeingCreated) {
    // ConfigDirPath only computes the path. The later ConfigDir call creates it and must agree
    // with it exactly.
    Scratch home;
    ScopedEnv homeEnv("HOME", home.Path());
    ScopedEnv env("XDG_CONFIG_HOME", home.Path() + "/conf");
    auto path = ConfigDirPath();
    ASSERT_TRUE(path.ok()) << path.error().Text();
    EXPECT_EQ(*path, home.Path() + "/conf/Tessaviro");
    EXPECT_NE(::access((home.Path() + "/conf").c_str(), F_OK), 0) << "nothing is created";
    auto made = ConfigDir();
    ASSERT_TRUE(made.ok()) << made.error().Text();
    EXPECT_EQ(*made, *path);
}

} // namespace
} // namespace tessaviro
