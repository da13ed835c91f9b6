// The settings dialog as the desktop starts it (/c) under a real X server: every tab
// with and without a banner, the moving effect preview, the file its closing writes
// and the next run of the saver with those settings, and stored values it cannot use.
// TESSAVIRO_KEEP_SHOTS=1 keeps the screenshots for a look.

#include "Xvfb.h"
#include "package/fixtures/SaverFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <set>

namespace tessaviro::testing {
namespace {

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00;

// Places in the dialog, from its top-left corner, when it has no banner (with one,
// everything below the banner is 69 pixels lower). At 96 dpi with DejaVu Sans.
constexpr int kBanner = 69;
constexpr QPoint kTabCentres[] = {{45, 19}, {114, 19}, {184, 19}, {255, 19}, {325, 19}};
constexpr QPoint kEffectRow2{120, 105};          // the third entry of the effect list
constexpr QPoint kSelectNone{198, 190};          // the Select None button
constexpr QRect kPreviewInside{270, 75, 90, 60}; // the middle of the effect preview

// One run of the player against the test's X server, with a private home.
class Player {
public:
    Player(const XvfbServer& x, const QTemporaryDir& home, const QStringList& args) {
        QProcessEnvironment env = x.Environment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.remove("XDG_RUNTIME_DIR");
        process_.setProcessEnvironment(env);
        process_.start(PlayerPath(), args);
        EXPECT_TRUE(process_.waitForStarted(5000));
    }
    ~Player() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    bool WaitForExit(int ms = 10000) { return process_.waitForFinished(ms); }
    int ExitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    QString Stderr() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
};

// A banner as an author would make one: a sea-blue band with the saver's name.
std::vector<uint8_t> Banner() {
    QImage image(468, 60, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 468, 60);
    g.setColorAt(0, QColor(12, 60, 110));
    g.setColorAt(1, QColor(30, 150, 170));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(26);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(18, 4, 440, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sea Views"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(12);
    p.setFont(line);
    p.drawText(QRect(20, 36, 440, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("pictures of the coast, for your screen"));
    p.end();
    return PictureBytes(image, "BMP");
}

PackageContent SeaViews(bool withBanner) {
    PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 64, 48), ".bmp"),
                                     StretchedSlide(SolidPicture(Qt::green, 64, 48), ".bmp")},
                                    {1, 5, 23, 69, 103, 115}, 4);
    c.extra.Title = "Sea Views";
    c.extra.AboutText = "Pictures of the coast.";
    c.extra.WebLink = "www.example.com/sea-views";
    // A slow crossfade: a transition could not go unseen.
    c.header.EffectSpeed = 1;
    PackageItem melody;
    melody.record.Ext = ".mid";
    melody.data = {'M', 'T', 'h', 'd'};
    c.melodies = {melody, melody};
    if (withBanner) {
        c.banner = Banner();
    }
    return c;
}

class ConfigDialogXvfbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The banner is drawn here, with fonts; the player itself runs on the X server.
        if (!QGuiApplication::instance()) {
            static int argc = 3;
            static char name[] = "config_xvfb_tests";
            static char platform[] = "-platform";
            static char offscreen[] = "offscreen";
            static char* argv[] = {name, platform, offscreen, nullptr};
            new QGuiApplication(argc, argv);
        }
    }

    void SetUp() override {
        if (qEnvironmentVariableIsSet("TESSAVIRO_KEEP_SHOTS")) {
            dir.setAutoRemove(false);
            std::printf("files kept in %s\n", qPrintable(dir.path()));
        }
    }

    // The dialog's window: where it is and how large.
    std::optional<QRect> DialogGeometry(const QString& title) {
        const std::optional<uint32_t> id = x.WaitForWindow(title);
        if (!id) {
            return std::nullopt;
        }
        QRect r;
        WaitUntil(
            [&] {
                const QString out = x.Run("xdotool", {"getwindowgeometry", "--shell", QString::number(*id)});
                QMap<QString, int> v;
                for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
                    const QStringList kv = line.split('=');
                    if (kv.size() == 2) {
                        v[kv[0]] = kv[1].toInt();
                    }
                }
                r = QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
                return r.width() > 100;
            },
            5000, 50);
        // Give it a moment to paint.
        QThread::msleep(300);
        return r;
    }

    void Click(const QRect& window, QPoint at) {
        x.Run("xdotool", {"mousemove", QString::number(window.x() + at.x()),
                          QString::number(window.y() + at.y()), "click", "1"});
        QThread::msleep(150);
    }

    QImage Shot(const QRect& r) { return x.Screenshot().copy(r); }

    QString ConfigFile() const { return dir.filePath("config/Tessaviro/Sea Views.conf"); }

    XvfbServer x{1024, 768};
    QTemporaryDir dir;
};

TEST_F(ConfigDialogXvfbTest, EveryTabWithAndWithoutABannerAndAMovingPreview) {
    ASSERT_TRUE(x.Ok());
    for (const bool withBanner : {true, false}) {
        SCOPED_TRACE(withBanner ? "banner" : "no banner");
        const QString name = withBanner ? "banner" : "plain";
        const QString saver = WriteFixture(dir, name + ".scr", SeaViews(withBanner));
        Player p(x, dir, {"/c", "--package", saver});
        const std::optional<QRect> window = DialogGeometry("Sea Views");
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), QSize(505, withBanner ? 381 - 15 : 381 - 84));
        // Centred on the screen. Qt leaves room for a window frame it guesses (10 and 40
        // pixels) where no window manager draws one.
        EXPECT_LE(std::abs(window->center().x() + 10 - 512), 2);
        EXPECT_LE(std::abs(window->center().y() + 40 - 384), 2);
        const int top = withBanner ? kBanner : 0;
        if (withBanner) {
            // A loaded machine may take a while to paint the dialog the first time.
            uint32_t band = 0;
            WaitUntil(
                [&] {
                    band = AverageColor(Shot(*window), QRect(60, 10, 380, 50));
                    return (band & 0xFF) > ((band >> 16) & 0xFF);
                },
                5000, 50);
            EXPECT_GT(band & 0xFF, (band >> 16) & 0xFF) << "the blue banner shows";
        }
        std::vector<QImage> tabs;
        for (int i = 0; i < 5; ++i) {
            Click(*window, kTabCentres[i] + QPoint(0, top));
            tabs.push_back(Shot(*window));
            tabs.back().save(dir.filePath(QStringLiteral("%1-tab%2.png").arg(name).arg(i)));
        }
        for (int i = 1; i < 5; ++i) {
            EXPECT_NE(tabs[i - 1], tabs[i]) << "tab " << i << " shows its own page";
        }

        // The Effects tab: the sunset waits; a click in the list reveals the clouds over
        // it, moving.
        Click(*window, kTabCentres[2] + QPoint(0, top));
        const QRect preview = kPreviewInside.translated(window->topLeft() + QPoint(0, top));
        const uint32_t before = AverageColor(x.Screenshot(), preview);
        EXPECT_GT((before >> 16) & 0xFF, before & 0xFF) << "the sunset is warm";
        Click(*window, kEffectRow2 + QPoint(0, top));
        // A run of the preview is a few frames of 10 ms: sample as fast as the server
        // answers. A loaded machine may still miss a whole run, so the next entry (the
        // arrow key) asks for another one; the two pictures take turns.
        std::set<uint32_t> seen;
        bool saved = false;
        int runs = 1;
        for (;;) {
            QElapsedTimer sampling;
            sampling.start();
            while (seen.size() < 3 && sampling.elapsed() < 1500) {
                const QImage shot = x.Screenshot();
                seen.insert(AverageColor(shot, preview));
                if (seen.size() == 2 && !saved) { // the first picture of the preview on its way
                    shot.copy(*window).save(dir.filePath(name + "-preview.png"));
                    saved = true;
                }
            }
            if (seen.size() >= 3 || runs == 5) {
                break;
            }
            x.Run("xdotool", {"key", "Down"});
            ++runs;
        }
        EXPECT_GE(seen.size(), 3u) << "the preview moves";
        if (runs % 2 == 0) { // end on the clouds
            x.Run("xdotool", {"key", "Down"});
        }
        QThread::msleep(1500);
        const uint32_t after = AverageColor(x.Screenshot(), preview);
        EXPECT_GT(after & 0xFF, (after >> 16) & 0xFF) << "the clouds end it";

        x.Run("xdotool", {"key", "Escape"});
        ASSERT_TRUE(p.WaitForExit());
        EXPECT_EQ(p.ExitCode(), 0);
        EXPECT_TRUE(QFile::exists(ConfigFile()));
    }
}

TEST_F(ConfigDialogXvfbTest, ClosingWritesTheFileAndTheNextRunPlaysWithIt) {
    ASSERT_TRUE(x.Ok());
    const QString saver = WriteFixture(dir, "sea.scr", SeaViews(false));
    {
        Player p(x, dir, {"/c", "--package", saver});
        const std::optional<QRect> window = DialogGeometry("Sea Views");
        ASSERT_TRUE(window);
        // No effects; then one second per picture, through the label's accelerator, and
        // Enter in the spin box closes the dialog.
        Click(*window, kTabCentres[2]);
        Click(*window, kSelectNone);
        Click(*window, kTabCentres[0]);
        x.Run("xdotool", {"key", "alt+d"});
        x.Run("xdotool", {"type", "1"});
        x.Run("xdotool", {"key", "Return"});
        ASSERT_TRUE(p.WaitForExit());
        EXPECT_EQ(p.ExitCode(), 0);
    }
    QSettings written(ConfigFile(), QSettings::IniFormat);
    EXPECT_EQ(written.allKeys().size(), 15) << written.allKeys().join(' ').toStdString();
    EXPECT_EQ(written.value("Title").toString(), "Sea Views");
    EXPECT_EQ(written.value("Seconds").toString(), "1");
    EXPECT_EQ(written.value("Effect").toString(), "");

    // The saver now changes pictures every second, straight, never through a
    // transition (the package asks for four seconds and a slow crossfade).
    Player p(x, dir, {"/s", "--package", saver});
    ASSERT_TRUE(x.WaitForWindow("Sea Views"));
    const QRect centre(312, 234, 400, 300);
    ASSERT_TRUE(WaitUntil([&] { return Near(AverageColor(x.Screenshot(), centre), Red); }, 10000, 20));
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    uint32_t last = Red;
    while (clock.elapsed() < 3500) {
        const uint32_t now = AverageColor(x.Screenshot(), centre);
        ASSERT_TRUE(Near(now, Red) || Near(now, Green)) << "a mixed frame: " << std::hex << now;
        if (!Near(now, last)) {
            ++changes;
            last = now;
        }
        QThread::msleep(15);
    }
    EXPECT_GE(changes, 2) << "a picture a second";
    x.Run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
}

TEST_F(ConfigDialogXvfbTest, AStoredValueOfTheWrongKindStopsTheDialogAndTheSaver) {
    ASSERT_TRUE(x.Ok());
    const QString saver = WriteFixture(dir, "sea.scr", SeaViews(false));
    QDir().mkpath(dir.filePath("config/Tessaviro"));
    QFile file(ConfigFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nSeconds=ten\nLoop=true\n");
    file.close();
    for (const char* mode : {"/c", "/s"}) {
        SCOPED_TRACE(mode);
        Player p(x, dir, {mode, "--package", saver});
        // The message, captioned with the saver's title.
        ASSERT_TRUE(x.WaitForWindow("Sea Views"));
        QThread::msleep(300);
        x.Run("xdotool", {"key", "Return"});
        ASSERT_TRUE(p.WaitForExit());
        EXPECT_EQ(p.ExitCode(), 1);
        const QString err = p.Stderr();
        EXPECT_TRUE(err.contains("The screen saver can not run")) << err.toStdString();
        EXPECT_TRUE(err.contains(ConfigFile() + ": Seconds: \"ten\" is not a whole number"))
            << err.toStdString();
        QFile again(ConfigFile());
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), "[General]\nSeconds=ten\nLoop=true\n") << "the file stays as it was";
    }
}

} // namespace
} // namespace tessaviro::testing
