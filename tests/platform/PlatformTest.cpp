#include "platform/Links.h"
#include "platform/Monitors.h"
#include "platform/WallpaperTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

TEST(PlanMonitors, MainSecondAndBlack) {
    const QRect a(0, 0, 1024, 768), b(1024, 0, 800, 600), c(-1280, 0, 1280, 1024);
    const MonitorPlan one = PlanMonitors(a, {a});
    EXPECT_EQ(one.Main, a);
    EXPECT_FALSE(one.Second);
    EXPECT_TRUE(one.Black.empty());

    const MonitorPlan two = PlanMonitors(b, {a, b});
    EXPECT_EQ(two.Main, b);
    EXPECT_EQ(two.Second, a);

    const MonitorPlan three = PlanMonitors(a, {c, a, b});
    EXPECT_EQ(three.Second, c);
    EXPECT_EQ(three.Black, std::vector<QRect>{b});

    // A monitor spanning the others (as a virtual desktop-wide one does) is left out,
    // also when it is the primary one.
    const QRect span(0, 0, 1824, 768);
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
    const QString uri = "file:///home/u/.local/share/Tessaviro/Screen%20Saver%20Wallpaper.bmp";
    EXPECT_EQ(WallpaperCommands(DesktopKind::Gnome, path, true),
              (std::vector<ToolCommand>{
                  {"gsettings", {"set", "org.gnome.desktop.background", "picture-uri", uri}},
                  {"gsettings", {"set", "org.gnome.desktop.background", "picture-uri-dark", uri}},
                  {"gsettings", {"set", "org.gnome.desktop.background", "picture-options", "stretched"}}}));
    EXPECT_EQ(WallpaperCommands(DesktopKind::Cinnamon, path, false).back(),
              (ToolCommand{"gsettings",
                           {"set", "org.cinnamon.desktop.background", "picture-options", "centered"}}));
    EXPECT_EQ(WallpaperCommands(DesktopKind::Kde, path, true),
              (std::vector<ToolCommand>{{"plasma-apply-wallpaperimage", {path}}}));
    EXPECT_EQ(WallpaperCommands(DesktopKind::Other, path, true),
              (std::vector<ToolCommand>{{"feh", {"--bg-scale", "--no-fehbg", path}}}));
    EXPECT_EQ(WallpaperCommands(DesktopKind::Other, path, false),
              (std::vector<ToolCommand>{{"feh", {"--bg-center", "--no-fehbg", path}}}));
    const auto xfce = WallpaperCommands(DesktopKind::Xfce, path, true,
                                        {"/backdrop/screen0/monitorLEFT/workspace0/last-image",
                                         "/backdrop/screen0/monitorRIGHT/workspace0/last-image"});
    ASSERT_EQ(xfce.size(), 4u);
    EXPECT_EQ(xfce[1].Arguments[3], "/backdrop/screen0/monitorLEFT/workspace0/image-style");
    EXPECT_EQ(xfce[1].Arguments.back(), "3");
    EXPECT_EQ(xfce[2].Arguments.back(), path);
}

// A stand-in tool on PATH records its arguments, one per line.
class StandInTool {
public:
    StandInTool(const QString& name, const QString& body) {
        const QString script = dir_.filePath(name);
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", (dir_.path() + ":" + QString::fromLocal8Bit(oldPath_)).toLocal8Bit());
    }
    ~StandInTool() { qputenv("PATH", oldPath_); }
    QString Log() const { return dir_.filePath("log"); }
    QString ReadLog() const {
        QFile f(Log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

TEST(ApplyWallpaper, RunsTheToolWithoutAShell) {
    const QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("XDG_CURRENT_DESKTOP");
    StandInTool feh("feh", "for a in \"$@\"; do echo \"$a\" >> \"$(dirname \"$0\")/log\"; done");
    const QString path = "/tmp/with space/$(touch pwned)`id`;.bmp";
    EXPECT_TRUE(ApplyWallpaper(path, false));
    EXPECT_EQ(feh.ReadLog(), "--bg-center\n--no-fehbg\n" + path + "\n");
    qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
}

TEST(ApplyWallpaper, AToolThatFailsOrIsMissingIsReported) {
    const QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    {
        StandInTool failing("plasma-apply-wallpaperimage", "exit 3");
        EXPECT_FALSE(ApplyWallpaper("/tmp/x.bmp", true));
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    EXPECT_FALSE(ApplyWallpaper("/tmp/x.bmp", true));
    qputenv("PATH", oldPath);
    qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
}

} // namespace
} // namespace tessaviro
