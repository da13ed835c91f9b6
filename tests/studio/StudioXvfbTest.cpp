// The maker as a person uses it, under a real X server with real input (xdotool): a
// saver made from a folder of photos, a caption typed, an effect ticked, the show
// played in the window, the saver built and played by the player, and the saver
// opened again as the same project. TESSAVIRO_KEEP_SHOTS=1 keeps the screenshots.

#include "core/Project.h"
#include "core/ProjectEdits.h"
#include "support/XvfbApplication.h"
#include "ui/EffectPreview.h"
#include "ui/EffectsPage.h"
#include "ui/FieldForm.h"
#include "ui/LivePreview.h"
#include "ui/SlideListModel.h"
#include "ui/StudioWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tessaviro::studio {
namespace {

using tessaviro::testing::XvfbApplication;

constexpr QRgb kColours[] = {qRgb(200, 40, 40), qRgb(40, 170, 60), qRgb(40, 70, 200), qRgb(220, 190, 40)};

// Waits with the event loop running: the window works while the test waits.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

// Real input through the X server, as a person's mouse and keyboard give it.
void Xdotool(const QStringList& args) {
    QProcess::execute(QStringLiteral("xdotool"), args);
}

void ClickAt(const QWidget& widget, QPoint local) {
    const QPoint global = widget.mapToGlobal(local);
    Xdotool({"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
}

void Type(const QString& text) {
    Xdotool({"type", "--delay", "8", text});
}

// A file dialog about to open gets its answer typed once it is up: the dialog runs
// its own event loop, so the typing comes from a program started before it opens.
void AnswerNextDialog(const QString& path) {
    const QString script = QStringLiteral("sleep 1.2; xdotool key ctrl+a; xdotool type --delay 8 '%1'; "
                                          "sleep 0.3; xdotool key Return")
                               .arg(path);
    QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), script});
}

// With no window manager nobody gives the window the keyboard: the test does, as a
// person's click on it would (also after the full-screen saver took it).
void Keys(const QWidget& window, const QString& keys) {
    Xdotool({"windowfocus", "--sync", QString::number(window.winId())});
    const QPoint bar = window.mapToGlobal(QPoint(window.width() / 2, window.height() - 6));
    Xdotool({"mousemove", QString::number(bar.x()), QString::number(bar.y())});
    Xdotool({"key", keys});
}

void Shot(const QString& name, const QImage& image) {
    const QString dir = qEnvironmentVariable("TESSAVIRO_KEEP_SHOTS").isEmpty()
                            ? QDir::tempPath()
                            : QString::fromUtf8(TESSAVIRO_BUILD_DIR) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    image.save(dir + QStringLiteral("/studio-") + name + QStringLiteral(".png"));
}

QImage ScreenShot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QRgb Average(const QImage& image, const QRect& rect) {
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += 4) {
        for (int x = rect.left(); x <= rect.right(); x += 4) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
        }
    }
    return n ? qRgb(int(r / n), int(g / n), int(b / n)) : 0;
}

bool Near(QRgb a, QRgb b, int tolerance = 30) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class StudioXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            qputenv(var, home_.filePath(QString::fromLatin1(var)).toUtf8());
        }
        qputenv("HOME", home_.path().toUtf8());
        ASSERT_NE(XvfbApplication(), nullptr);
        // Qt's own file dialogs, which xdotool can type into, whatever the desktop.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // A folder of photos: each a colour with a darker band, so a turned or
        // stretched picture would show.
        QDir().mkpath(home_.filePath("photos"));
        int i = 0;
        for (QRgb colour : kColours) {
            QImage photo(640, 480, QImage::Format_RGB32);
            photo.fill(colour);
            QPainter(&photo).fillRect(0, 0, 640, 60, QColor(colour).darker(200));
            ASSERT_TRUE(
                photo.save(home_.filePath(QStringLiteral("photos/%1.jpg").arg(QChar('a' + i++))), "JPG", 92));
        }
    }

    QTemporaryDir home_;
};

TEST_F(StudioXvfbTest, AFolderOfPhotosBecomesASaverThatOpensAgainAsTheSameProject) {
    StudioWindow window(nullptr);
    window.move(0, 0);
    window.resize(1280, 960);
    window.show();
    window.Start(std::nullopt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_NE(window.CurrentProject(), nullptr);

    // Add a folder: the shortcut, then the folder typed into the dialog.
    AnswerNextDialog(home_.filePath("photos"));
    Keys(window, "ctrl+shift+f");
    ASSERT_TRUE(WaitUntil([&] { return window.CurrentProject()->Content().slides.size() == 4; }, 20000));
    ASSERT_TRUE(WaitUntil(
        [&] { return !window.Slides().ThumbnailOf(window.Slides().Slides()[3].Path).isNull(); }, 20000));

    // A caption for the first slide: click it, click into the caption box, type.
    QListView& board = window.Storyboard();
    ClickAt(*board.viewport(), board.visualRect(window.Slides().index(0)).center());
    ASSERT_TRUE(
        WaitUntil([&] { return board.selectionModel()->isSelected(window.Slides().index(0)); }, 5000));
    QWidget* caption = window.SlideForm().ControlOf("Caption");
    ASSERT_NE(caption, nullptr);
    ClickAt(*caption, QPoint(20, 10));
    Type(QStringLiteral("Harbour at dawn"));
    // The caption is one edit once typing pauses.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto text = SlideField(window.CurrentProject()->Content().slides[0], "Caption");
            return text && std::get<QString>(*text) == QStringLiteral("Harbour at dawn");
        },
        10000));

    // One effect, ticked on the Effects page; resting on another plays it on the photos.
    window.Pages().setCurrentWidget(&window.Effects());
    QListWidget& effects = window.Effects().List();
    ASSERT_TRUE(WaitUntil([&] { return effects.isVisible(); }, 3000));
    const QRect row12 = effects.visualItemRect(effects.item(11));
    const auto holds12 = [&] {
        const auto& chosen = window.CurrentProject()->Content().extra.Effect;
        return std::find(chosen.begin(), chosen.end(), 12) != chosen.end();
    };
    const bool before = holds12();
    // A click on the item's check box ticks it.
    ClickAt(*effects.viewport(), QPoint(row12.left() + 10, row12.center().y()));
    ASSERT_TRUE(WaitUntil([&] { return holds12() != before; }, 5000));
    const std::vector<uint8_t> chosenEffects = window.CurrentProject()->Content().extra.Effect;
    // The pointer comes to rest on another effect.
    effects.scrollToItem(effects.item(30));
    QTest::qWait(100);
    const QPoint rest = effects.viewport()->mapToGlobal(effects.visualItemRect(effects.item(30)).center());
    Xdotool({"mousemove", QString::number(rest.x() - 5), QString::number(rest.y())});
    Xdotool({"mousemove", QString::number(rest.x()), QString::number(rest.y())});
    ASSERT_TRUE(WaitUntil([&] { return window.Effects().Preview().Playing(); }, 5000));
    QTest::qWait(300);
    Shot("effect-hover", ScreenShot());

    // The show in the window.
    Keys(window, "ctrl+space");
    ASSERT_TRUE(WaitUntil([&] { return window.Preview().Playing(); }, 20000));
    QTest::qWait(1500);
    const QImage playing = ScreenShot();
    Shot("live-preview", playing);
    Shot("main-window", window.grab().toImage());

    // Build the saver.
    const QString saver = home_.filePath("Harbour.scr");
    AnswerNextDialog(saver);
    Keys(window, "ctrl+b");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(saver).size() > 0; }, 30000));
    Keys(window, "ctrl+period");

    // The player plays it, full screen: the first photo, under its caption.
    {
        QProcess player;
        player.start(QString::fromUtf8(TESSAVIRO_BUILD_DIR) + QStringLiteral("/src/app/tessaviro"),
                     {QStringLiteral("--package"), saver, QStringLiteral("/s")});
        ASSERT_TRUE(player.waitForStarted(5000));
        QImage shown;
        const QRgb expected = kColours[0];
        EXPECT_TRUE(WaitUntil(
            [&] {
                shown = ScreenShot();
                return Near(Average(shown, QRect(300, 400, 600, 300)), expected);
            },
            15000));
        Shot("saver", shown);
        player.terminate();
        player.waitForFinished(5000);
    }

    // Opened again, the saver is the same project: four slides, the caption, the effect.
    const QString keep = home_.filePath("Harbour project");
    AnswerNextDialog(keep);
    Keys(window, "ctrl+shift+s");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(keep + QStringLiteral("/manifest.json")); }, 20000));
    AnswerNextDialog(saver);
    Keys(window, "ctrl+shift+o");
    ASSERT_TRUE(WaitUntil([&] { return window.CurrentProject()->Folder() != keep; }, 20000));
    const Manifest& reopened = window.CurrentProject()->Content();
    ASSERT_EQ(reopened.slides.size(), 4u);
    const auto text = SlideField(reopened.slides[0], "Caption");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(std::get<QString>(*text), QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(reopened.extra.Effect, chosenEffects);
    EXPECT_EQ(window.Slides().rowCount(), 4);
}

} // namespace
} // namespace tessaviro::studio
