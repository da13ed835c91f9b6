/*
 * Tests the platform helpers that need no display: how monitors are shared out, which links may be
 * opened, which desktop is running, which tool commands set the wallpaper, and how
 * JavaScriptString builds literals. The ApplyWallpaper tests put a StandInTool script in place of
 * feh or dbus-send, with ScopedQtEnv setting or clearing XDG_CURRENT_DESKTOP and PATH. They
 * compare what the script logged with the arguments WallpaperCommands plans.
 */
#include "platform/Links.h"
#include "platform/Monitors.h"
#include "platform/WallpaperTool.h"
#include "platform/support/StandInTool.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

using testing::ScopedQtEnv;
using testing::StandInTool;

TEST(PlanMonitors, MainSecondAndBlack) {
    const QRect a(0, 0, 1024, 768), b(1024, 0, 800, 600), c(-1280, 0, 1280, 1024);
    const MonitorPlan one = PlanMonitors(a, {a});
    EXPECT_EQ(one.Main, a);
    EXPECT_FALSE(one.Second);
    EXPECT_TRUE(one.Black.empty());

    const MonitorPlan two = PlanMonitors(b, {a, b});
    EXPECT_EQ(two.Main, b);
    EXPECT_EQ(two.Second, a);

    // The other monitors are taken in list order. c comes before b, so c becomes the second
    // monitor and b, left with no role, is blacked out.
    const MonitorPlan three = PlanMonitors(a, {c, a, b});
    EXPECT_EQ(three.Second, c);
    EXPECT_EQ(three.Black, std::vector<QRect>{b});

    // A monitor spanning the others (as a virtual desktop-wide one does) is left out,
    // also when it is the primary one.
    const QRect span(0, 0, 1824, 768);
    // span covers a and b together, so it is dropped even though it is the primary, and Main falls
    // to a.
    const MonitorPlan spanned = PlanMonitors(span, {span, a, b});
    EXPECT_EQ(spanned.Main, a);
    EXPECT_EQ(spanned.Second, b);
    EXPECT_TRUE(spanned.Black.empty());
    // Mirrored monitors (the same rectangle twice) both stay.
    const MonitorPlan mirrored = PlanMonitors(a, {a, a});
    EXPECT_EQ(mirrored.Second, a);
}

TEST(OpenableLink, OnlyWebAndMailAddresses) {
    struct Case {
        const char* link;
        const char* opened; // nullptr: refused
    };
    const Case cases[] = {
        {"http://example.com/a?b=1", "http://example.com/a?b=1"},
        {"HTTPS://Example.com", "https://example.com"},
        {"  https://example.com/  ", "https://example.com/"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"www.example.com", "http://www.example.com"},
        {"", nullptr},
        {"file:///etc/passwd", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"C:\\Windows\\notepad.exe", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://example.com", nullptr},
        {"http://", nullptr},
        {"mailto:", nullptr},
        {"smb://server/share", nullptr},
    };
    for (const auto& c : cases) {
        const auto url = OpenableLink(QString::fromUtf8(c.link));
        if (c.opened) {
            ASSERT_TRUE(url) << c.link;
            EXPECT_EQ(url->toString().toStdString(), c.opened) << c.link;
        } else {
            EXPECT_FALSE(url) << c.link;
        }
    }
}

TEST(WallpaperCommands, DesktopDetection) {
    EXPECT_EQ(DetectDesktop("GNOME"), DesktopKind::Gnome);
    // XDG_CURRENT_DESKTOP may hold several names split by colons, and a GNOME entry after another
    // name is still recognised.
    EXPECT_EQ(DetectDesktop("ubuntu:GNOME"), DesktopKind::Gnome);
    EXPECT_EQ(DetectDesktop("X-Cinnamon"), DesktopKind::Cinnamon);
    EXPECT_EQ(DetectDesktop("MATE"), DesktopKind::Mate);
    EXPECT_EQ(DetectDesktop("KDE"), DesktopKind::Kde);
    EXPECT_EQ(DetectDesktop("XFCE"), DesktopKind::Xfce);
    EXPECT_EQ(DetectDesktop(""), DesktopKind::Other);
    EXPECT_EQ(DetectDesktop("i3"), DesktopKind::Other);
}

TEST(WallpaperCommands, EachDesktopsToolGetsThePathAsOneArgument) {
    const QString path = "/home/u/.local/share/Tessaviro/Screen Saver Wallpaper.bmp";
    // gsettings takes a file URI, so the spaces in the path appear as %20, while feh gets the
    // plain path.
    const QString uri = "file:///home/u/.local/share/Tessaviro/Screen%20Saver%20Wallpaper.bmp";
    // GNOME sets both the light and the dark picture key. true gives stretched and false gives
    // centered, as the Cinnamon case shows.
    EXPECT_EQ(WallpaperCommands(DesktopKind::Gnome, path, true),
              (std::vector<ToolCommand>{
                  {"gsettings", {"set", "org.gnome.desktop.background", "picture-uri", uri}},
                  {"gsettings", {"set", "org.gnome.desktop.background", "picture-uri-dark", uri}},
                  {"gsettings", {"set", "org.gnome.desktop.background", "picture-options", "stretched"}}}));
    EXPECT_EQ(WallpaperCommands(DesktopKind::Cinnamon, path, false).back(),
              (ToolCommand{"gsettings",
                           {"set", "org.cinnamon.desktop.background", "picture-options", "centered"}}));
    EXPECT_EQ(WallpaperCommands(DesktopKind::Other, path, true),
              (std::vector<ToolCommand>{{"feh", {"--bg-scale", "--no-fehbg", path}}}));
    EXPECT_EQ(WallpaperCommands(DesktopKind::Other, path, false),
              (std::vector<ToolCommand>{{"feh", {"--bg-center", "--no-fehbg", path}}}));
    // Two xfconf property paths give four commands. Entry 1 derives image-style from the first
    // path's last-image with the stretched value, and entry 2 carries the picture path.
    const auto xfce = WallpaperCommands(DesktopKind::Xfce, path, true,
                                        {"/backdrop/screen0/monitorLEFT/workspace0/last-image",
                                         "/backdrop/screen0/monitorRIGHT/workspace0/last-image"});
    ASSERT_EQ(xfce.size(), 4u);
    EXPECT_EQ(xfce[1].Arguments[3], "/backdrop/screen0/monitorLEFT/workspace0/image-style");
    EXPECT_EQ(xfce[1].Arguments.back(), "3");
    EXPECT_EQ(xfce[2].Arguments.back(), path);
}

// Plasma: one D-Bus call to its shell, whose script sets the image plugin, the picture
// (as an address in an escaped literal) and the fill mode on every desktop.
TEST(WallpaperCommands, PlasmaGetsThePictureAndTheFillModeInOneScript) {
    // The path holds a quote, a backslash, a newline, a hash and a literal %2F, each of which must
    // stay data in both the URI and the script literal.
    const QString path = "/home/u/a \"b\"\\c\n#%2F.bmp";
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    // Checks first that the fully encoded URI converts back to the same local file, so the script
    // names exactly this file.
    EXPECT_EQ(QUrl(uri).toLocalFile(), path) << "the address names the same file";
    // The fill mode written into the script is 0 when stretched and 6 when not.
    for (const auto& [stretched, fillMode] : {std::pair{true, 0}, std::pair{false, 6}}) {
        const auto kde = WallpaperCommands(DesktopKind::Kde, path, stretched);
        ASSERT_EQ(kde.size(), 1u);
        EXPECT_EQ(kde[0].Program, "dbus-send");
        ASSERT_EQ(kde[0].Arguments.size(), 7);
        EXPECT_EQ(kde[0].Arguments.mid(0, 6),
                  (QStringList{"--session", "--print-reply", "--dest=org.kde.plasmashell",
                               "--type=method_call", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript"}));
        const QString script = kde[0].Arguments[6];
        ASSERT_TRUE(script.startsWith("string:"));
        // The URI goes in through JavaScriptString, so none of the path's characters can end the
        // literal early.
        EXPECT_TRUE(script.contains("var image = " + JavaScriptString(uri) + ";\n")) << script.toStdString();
        EXPECT_TRUE(script.contains(QString("var fillMode = %1;\n").arg(fillMode))) << script.toStdString();
        for (const char* statement :
             {"= desktops();", "d.wallpaperPlugin = \"org.kde.image\";",
              "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];",
              "d.writeConfig(\"FillMode\", fillMode);", "d.writeConfig(\"Image\", image);"}) {
            EXPECT_TRUE(script.contains(statement)) << statement;
        }
    }
}

TEST(ApplyWallpaper, RunsTheToolWithoutAShell) {
    // With no desktop named, the plan falls back to feh, with --bg-center for a picture that is
    // not stretched.
    ScopedQtEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
    StandInTool feh("feh", "for a in \"$@\"; do echo \"$a\" >> \"$(dirname \"$0\")/log\"; done");
    // Had a shell seen this path, its substitutions would have run and the logged third line would
    // differ from it.
    const QString path = "/tmp/with space/$(touch pwned)`id`;.bmp";
    EXPECT_TRUE(ApplyWallpaper(path, false));
    EXPECT_EQ(feh.ReadLog(), "--bg-center\n--no-fehbg\n" + path + "\n");
}

TEST(ApplyWallpaper, AToolThatFailsOrIsMissingIsReported) {
    ScopedQtEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
    {
        StandInTool failing("dbus-send", "exit 3");
        // A nonzero exit status from the tool counts as a failure.
        EXPECT_FALSE(ApplyWallpaper("/tmp/x.bmp", true));
    }
    ScopedQtEnv path("PATH", "/nonexistent");
    EXPECT_FALSE(ApplyWallpaper("/tmp/x.bmp", true));
}

// The D-Bus call reaches dbus-send as it was planned, argument for argument, also for
// a path full of characters that mean something to a shell or a script.
TEST(ApplyWallpaper, PlasmaGetsItsScriptIntact) {
    ScopedQtEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
    // Each argument is recorded on its own, newlines kept, followed by a line "--".
    StandInTool dbus("dbus-send",
                     "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\" >> \"$(dirname \"$0\")/log\"; done");
    const QString path = "/tmp/a \"b\"\\c\n#%2F\u00e9$(id).bmp";
    for (bool stretched : {true, false}) {
        SCOPED_TRACE(stretched ? "stretched" : "centred");
        // The log is cleared each round, so the split below sees only this call's arguments.
        QFile::remove(dbus.Log());
        ASSERT_TRUE(ApplyWallpaper(path, stretched));
        QStringList recorded = dbus.ReadLog().split("\n--\n");
        // Every argument is followed by the separator, so splitting leaves one empty piece at the
        // end.
        ASSERT_EQ(recorded.takeLast(), "");
        const std::vector<ToolCommand> planned = WallpaperCommands(DesktopKind::Kde, path, stretched);
        ASSERT_EQ(planned.size(), 1u);
        EXPECT_EQ(recorded, planned[0].Arguments);
    }
}

TEST(JavaScriptString, NothingEndsTheLiteralEarly) {
    const std::pair<QString, QString> cases[] = {
        {"", "\"\""},
        {"file:///home/u/a%20b.bmp", "\"file:///home/u/a%20b.bmp\""},
        {"say \"hi\"", "\"say \\u0022hi\\u0022\""},
        {"C:\\x\\", "\"C:\\u005cx\\u005c\""},
        {"a\nb\rc\td", "\"a\\u000ab\\u000dc\\u0009d\""},
        {QString("nul") + QChar(0) + "\x7f", "\"nul\\u0000\\u007f\""},
        {QString::fromUtf8("line\u2028sep\u2029"), "\"line\\u2028sep\\u2029\""},
        {QString::fromUtf8("\u00e9\U0001F600"), "\"\\u00e9\\ud83d\\ude00\""},
        {"</script>'`${x}", "\"</script>'`${x}\""},
    };
    for (const auto& [text, literal] : cases) {
        EXPECT_EQ(JavaScriptString(text), literal) << text.toStdString();
    }
}

} // namespace
} // namespace tessaviro
