// The settings dialog offscreen, with a stand-in store and link opener: what it shows
// for a package and its settings, its rules, the effect preview and its closing.

#include "config/ConfigWindow.h"

#include "config/SamplePictures.h"
#include "package/fixtures/SaverFixtures.h"
#include "platform/PackageError.h"
#include "settings/StoredSettings.h"
#include "slideshow/DisplayImage.h"
#include "trans/TransitionEngine.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tessaviro::testing {
namespace {

// Keeps settings in memory and can be told to fail.
class MemoryStore final : public SettingsStore {
public:
    // Returns readFailure instead of any settings while it is set. Otherwise it returns what was
    // stored under the title, or the defaults passed in when that title was never written, so a
    // test that stores nothing sees the package's own values.
    Result<SaverSettings> Read(const std::string& title, const SaverSettings& defaults) override {
        if (readFailure) {
            return *readFailure;
        }
        const auto it = stored.find(title);
        return it == stored.end() ? defaults : it->second;
    }
    // Counts every call before checking writeFailure, so writes records attempts, failed ones
    // included. Only a successful write replaces the stored entry. The tests check one write per
    // closing and none after a failed read.
    Status Write(const std::string& title, const SaverSettings& settings) override {
        ++writes;
        if (writeFailure) {
            return *writeFailure;
        }
        stored[title] = settings;
        return {};
    }

    // Keyed by the saver's title. The empty string is a key like any other, which is what an
    // untitled saver writes under.
    std::map<std::string, SaverSettings> stored;
    // While set, every Read fails with this Failure; it stays set until the test resets it.
    std::optional<Failure> readFailure;
    // While set, every Write still counts in writes but fails with this Failure and stores
    // nothing.
    std::optional<Failure> writeFailure;
    int writes = 0;
};

// A clock whose sleeps wait while the gate is shut: a preview that has started stays
// running until the test lets it go on.
class GateClock final : public Clock {
public:
    // Read without the lock: the preview's thread sleeps and the test thread reads, and the atomic
    // keeps both sides consistent. Time moves only through Sleep, never by the wall clock.
    uint32_t TickCount() const override { return now_.load(); }
    // Blocks while the gate is shut, then moves time on by ms, but by at least 1. A run of
    // Sleep(0) calls therefore still advances the clock: three of them move it from 0 to 3.
    void Sleep(int32_t ms) override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
        now_ += static_cast<uint32_t>(std::max(ms, 1));
    }
    // A fixed seed, so anything the dialog draws at random comes out the same on every run.
    uint64_t SeedValue() const override { return 7; }
    // Takes effect at the next Sleep. A sleep that has already passed its wait goes on.
    void Shut() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    // The flag is set under the lock so a sleeper cannot check it and miss the change. The notify
    // comes after the lock is released, so the woken sleepers can take it at once.
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::atomic<uint32_t> now_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    // Open from the start, so tests that never shut the gate run their previews freely.
    bool open_ = true;
};

// Answers every modal message box as soon as it shows, keeping its text.
class MessageBoxAnswerer {
public:
    // Polls every 10 ms for the active modal widget. The timer only fires while an event loop
    // runs, which a modal box's own loop provides. The text is kept before done(Ok) ends that
    // loop. Modal widgets that are not message boxes are left alone.
    MessageBoxAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start();
    }
    // Message texts, in the order the boxes appeared.
    std::vector<QString> texts;

private:
    QTimer timer_;
};

// Checks the condition before the deadline, so a condition already true returns true even with no
// time left. Between checks it processes events for at most 5 ms, letting queued signals from the
// preview thread reach the dialog. Returns false once the deadline has passed with the condition
// still false.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Compares the sizes, then every pixel with the top byte masked off, so rasters that differ only
// in alpha count as the same. For example, 0xFF112233 and 0x00112233 match.
bool SameRaster(const Raster32& a, const Raster32& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        return false;
    }
    for (int32_t y = 0; y < a.Height(); ++y) {
        for (int32_t x = 0; x < a.Width(); ++x) {
            if ((a.Pixel(x, y) & 0xFFFFFF) != (b.Pixel(x, y) & 0xFFFFFF)) {
                return false;
            }
        }
    }
    return true;
}

class ConfigWindowTest : public ::testing::Test {
protected:
    // One QApplication for the whole suite, made only if none exists yet. Widgets need a
    // QApplication rather than a QGuiApplication. argc and argv are static because Qt keeps
    // referring to them for as long as the application lives.
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "config_window_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }

    // One small red slide, the title "Dialog Test" that the memory store keys on, twelve seconds a
    // slide, and two melodies so the Sound tab has something to show. Tests change copies of this,
    // not the original.
    static PackageContent Content() {
        PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 8, 8), ".bmp")}, {1, 5});
        c.extra.Title = "Dialog Test";
        c.header.Seconds = 12;
        PackageItem melody;
        melody.record.Ext = ".mid";
        melody.data = {'M', 'T', 'h', 'd'};
        c.melodies = {melody, melody};
        return c;
    }

    // A dialog for content, started and shown; nullptr when it ended at start.
    std::unique_ptr<ConfigWindow> Open(const PackageContent& content) {
        // Every Open writes its own file (dialog0.scr, dialog1.scr and so on), so several dialogs
        // in one test never share a fixture.
        const QString path = WriteFixture(dir_, QStringLiteral("dialog%1.scr").arg(fixtures_++), content);
        return OpenPath(path);
    }

    std::unique_ptr<ConfigWindow> OpenPath(const QString& path) {
        // The link opener records every address it is given and reports success, so tests can read
        // exactly what the dialog tried to open.
        auto dialog = std::make_unique<ConfigWindow>(path, ConfigServices{store_,
                                                                          [this](const QString& link) {
                                                                              opened_.push_back(link);
                                                                              return true;
                                                                          },
                                                                          clock_});
        // A value from Start means the dialog ended before it showed, for example on an unreadable
        // package. The code is kept for the test and no dialog is returned.
        if (const std::optional<int> code = dialog->Start()) {
            exitCode_ = *code;
            return nullptr;
        }
        // The tests tick the preview themselves.
        dialog->PreviewTimer().stop();
        // Shown, with events processed, so visibility and geometry are settled before the test
        // reads them.
        dialog->show();
        QCoreApplication::processEvents();
        return dialog;
    }

    // Finds a child of type T by object name at any depth. A child that is missing or of another
    // type fails the test with its name.
    template <class T>
    static T* Get(const ConfigWindow& dialog, const char* name) {
        T* w = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // A page counts as shown by its tab's flag in the tab bar, not by whether the page widget is
    // visible. A tab that is not current therefore still counts.
    static bool TabShown(const ConfigWindow& dialog, const char* name) {
        const auto* tabs = Get<QTabWidget>(dialog, "PageControl");
        return tabs->isTabVisible(tabs->indexOf(Get<QWidget>(dialog, name)));
    }

    // Turns a size designed at 96 dpi into this widget's logical dpi, rounded. At 96 dpi, 505
    // stays 505; at 120 dpi it becomes 505 × 1.25 = 631.25, which rounds to 631.
    static int Scaled(const QWidget& w, int pixels) {
        return static_cast<int>(std::lround(pixels * w.logicalDpiY() / 96.0));
    }

    static void Tick(ConfigWindow& dialog) {
        // Emits the stopped timer's timeout through the meta-object, so the dialog's tick runs
        // synchronously on this thread, as if the timer had fired.
        ASSERT_TRUE(QMetaObject::invokeMethod(&dialog.PreviewTimer(), "timeout"));
    }

    QTemporaryDir dir_;
    int fixtures_ = 0;
    MemoryStore store_;
    std::vector<QString> opened_;
    // Shared by every dialog of a test. Shutting it holds any preview engine that is sleeping on
    // it.
    GateClock clock_;
    // Set only when Start ended a dialog at its start.
    std::optional<int> exitCode_;
};

TEST_F(ConfigWindowTest, ShowsTheStoredSettingsAndWritesThemWhicheverWayItCloses) {
    struct Way {
        const char* name;
        std::function<void(ConfigWindow&)> close;
    };
    // Four ways to close the dialog: the Close button, Escape, Enter and the window's close box.
    // Every one of them must write the settings exactly once.
    const Way ways[] = {
        {"Close", [](ConfigWindow& d) { Get<QPushButton>(d, "btnClose")->click(); }},
        {"Escape",
         [](ConfigWindow& d) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&d, &key);
         }},
        {"Enter",
         [](ConfigWindow& d) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QCoreApplication::sendEvent(&d, &key);
         }},
        {"the close box", [](ConfigWindow& d) { d.close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Cleared so each way starts from an empty store and counts only its own write.
        store_.stored.clear();
        store_.writes = 0;
        // Built from the package, then changed, so the dialog has to show the stored values rather
        // than the package's twelve seconds.
        SaverSettings user = SaverSettings::FromPackage(Content().header, Content().extra);
        user.Seconds = 17;
        // Stretch 3 is a kept size at a random place, which shows as the rbPosRandom button
        // checked.
        user.Stretch = 3;
        user.Effect = EffectSet{116};
        store_.stored["Dialog Test"] = user;
        auto dialog = Open(Content());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Dialog Test");
        EXPECT_EQ(Get<QSpinBox>(*dialog, "edSeconds")->value(), 17);
        EXPECT_TRUE(Get<QRadioButton>(*dialog, "rbPosRandom")->isChecked());
        // List rows are effect numbers less one, so effect 116 is row 115.
        EXPECT_EQ(Get<QListWidget>(*dialog, "lbEffects")->item(115)->checkState(), Qt::Checked);
        EXPECT_EQ(Get<QListWidget>(*dialog, "lbEffects")->item(0)->checkState(), Qt::Unchecked);
        // Two edits before closing. Stretch is left alone, so the written settings must still
        // carry 3.
        Get<QSpinBox>(*dialog, "edSeconds")->setValue(3);
        Get<QPushButton>(*dialog, "btnSelectNone")->click();
        way.close(*dialog);
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog->isVisible());
        // ASSERT, so a missing write stops the case before the stored entry is read.
        ASSERT_EQ(store_.writes, 1);
        const SaverSettings& written = store_.stored["Dialog Test"];
        EXPECT_EQ(written.Seconds, 3);
        EXPECT_EQ(written.Stretch, 3);
        EXPECT_EQ(written.Effect, EffectSet{});
        EXPECT_EQ(dialog->ExitCode(), 0);
    }
}

// Every control shows its setting, and reads back as the same setting: the dialog
// stands for the settings as the panel shows them until the user changes something.
TEST_F(ConfigWindowTest, EveryControlShowsItsSettingAndReadsBackAsIt) {
    const SaverSettings fromPackage = SaverSettings::FromPackage(Content().header, Content().extra);
    // Case 0 is the package's values as they are. Case 1 moves nearly every field. Case 2 has a
    // Seconds value outside the spin box and no exit conditions. Case 3 stretches with no effects.
    std::vector<SaverSettings> cases(4, fromPackage);
    cases[1].Seconds = 60;
    cases[1].Stretch = 3;
    cases[1].DisplayOrder = 2;
    cases[1].DesktopStart = true;
    cases[1].Loop = false;
    cases[1].Mute = true;
    cases[1].ShuffleMelody = true;
    cases[1].Effect = EffectSet{116, 1, 40};
    cases[1].EffectSpeed = 10;
    cases[1].PlayOneRandom = true;
    cases[1].ExitMouseMove = false;
    cases[1].ExitKeyboard = false;
    cases[2].Stretch = 2;
    cases[2].DisplayOrder = 1;
    cases[2].EffectSpeed = 1;
    cases[2].Seconds = 0; // shown as the spin edit's least
    // With all four exits off, the shown settings bring the keyboard back, as the panel rule does.
    cases[2].ExitMouseMove = cases[2].ExitMouseButton = cases[2].ExitKeyboard = cases[2].ExitESC = false;
    cases[3].Stretch = 1;
    cases[3].Effect.Clear();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        store_.stored["Dialog Test"] = cases[i];
        auto dialog = Open(Content());
        ASSERT_NE(dialog, nullptr);
        // The expected values are what the panel can show, not the stored case itself. For case 2,
        // Seconds 0 shows as 1 and the keyboard exit comes back checked.
        const SaverSettings shown = ShownSettings(cases[i]);
        EXPECT_EQ(dialog->Values(), shown);
        // Each by the control the design names for it.
        EXPECT_EQ(Get<QSpinBox>(*dialog, "edSeconds")->value(), shown.Seconds);
        EXPECT_EQ(Get<QSlider>(*dialog, "tbEffectSpeed")->value(), shown.EffectSpeed);
        const char* order[] = {"rbSequential", "rbRandom", "rbMixed"};
        // DisplayOrder 0, 1 and 2 pick the sequential, random and mixed buttons.
        EXPECT_TRUE(Get<QRadioButton>(*dialog, order[shown.DisplayOrder])->isChecked());
        const char* place[] = {"rbSizeResize", "rbSizeStretch", "rbPosCenter", "rbPosRandom"};
        // Stretch 0 to 3 picks resize, stretch, centre or random place. Stretch 2 and 3 also mean
        // the kept-size button is checked and the position group is enabled.
        EXPECT_TRUE(Get<QRadioButton>(*dialog, place[shown.Stretch])->isChecked());
        EXPECT_EQ(Get<QRadioButton>(*dialog, "rbSizeNone")->isChecked(), shown.Stretch >= 2);
        EXPECT_EQ(Get<QGroupBox>(*dialog, "gbPosition")->isEnabled(), shown.Stretch >= 2);
        // Each check box is paired with a pointer to the bool member it must mirror.
        const std::pair<const char*, bool SaverSettings::*> boxes[] = {
            {"cbDesktop", &SaverSettings::DesktopStart},
            {"cbLoop", &SaverSettings::Loop},
            {"cbMute", &SaverSettings::Mute},
            {"cbShuffle", &SaverSettings::ShuffleMelody},
            {"cbPlayOneRandom", &SaverSettings::PlayOneRandom},
            {"cbExitMouseMove", &SaverSettings::ExitMouseMove},
            {"cbExitMouseButton", &SaverSettings::ExitMouseButton},
            {"cbExitKeyboard", &SaverSettings::ExitKeyboard},
            {"cbExitEscape", &SaverSettings::ExitESC},
        };
        for (const auto& [name, member] : boxes) {
            EXPECT_EQ(Get<QCheckBox>(*dialog, name)->isChecked(), shown.*member) << name;
        }
        const auto* list = Get<QListWidget>(*dialog, "lbEffects");
        // Effects are numbered from 1, and row effect − 1 must be checked exactly when Checks()
        // marks that effect.
        for (int effect = 1; effect <= list->count(); ++effect) {
            EXPECT_EQ(list->item(effect - 1)->checkState() == Qt::Checked,
                      shown.Effect.Checks()[static_cast<size_t>(effect - 1)])
                << effect;
        }
    }
}

// A saver without a title goes by the name its settings file has.
TEST_F(ConfigWindowTest, ASaverWithoutATitleIsUntitledInTheCaptionAsInItsSettingsFile) {
    PackageContent content = Content();
    // With no title, both the caption and the application's display name read "Untitled".
    content.extra.Title.clear();
    auto dialog = Open(content);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Untitled");
    EXPECT_EQ(QApplication::applicationDisplayName().toStdString(), "Untitled");
    // The caption plus ".conf" equals the settings file name for the empty title.
    EXPECT_EQ(dialog->windowTitle().toStdString() + ".conf", SettingsFileName(""));
    // Accepting writes under the empty title, not under "Untitled".
    dialog->accept();
    EXPECT_EQ(store_.stored.count(""), 1u) << "the settings are the empty title's";
}

TEST_F(ConfigWindowTest, ClearingTheLastExitConditionLeavesItChecked) {
    auto dialog = Open(Content());
    ASSERT_NE(dialog, nullptr);
    auto* move = Get<QCheckBox>(*dialog, "cbExitMouseMove");
    auto* button = Get<QCheckBox>(*dialog, "cbExitMouseButton");
    auto* keyboard = Get<QCheckBox>(*dialog, "cbExitKeyboard");
    auto* escape = Get<QCheckBox>(*dialog, "cbExitEscape");
    EXPECT_TRUE(move->isChecked() && button->isChecked() && keyboard->isChecked() && escape->isChecked());
    // These three clicks leave the keyboard as the only checked exit.
    for (QCheckBox* box : {move, button, escape}) {
        box->click();
    }
    keyboard->click();
    EXPECT_TRUE(keyboard->isChecked()) << "the last one stays";
    // Escape comes back on, so the keyboard is no longer the last one and can be cleared.
    escape->click();
    keyboard->click();
    EXPECT_FALSE(keyboard->isChecked()) << "Escape is still there";
    // Escape is now the only exit, so its click is undone.
    escape->click();
    EXPECT_TRUE(escape->isChecked());
    const SaverSettings values = dialog->Values();
    EXPECT_EQ((std::array<bool, 4>{values.ExitMouseMove, values.ExitMouseButton, values.ExitKeyboard,
                                   values.ExitESC}),
              (std::array<bool, 4>{false, false, false, true}));
}

TEST_F(ConfigWindowTest, ThePositionGroupServesOnlyAKeptSizeAndKeepsItsChoice) {
    auto dialog = Open(Content());
    ASSERT_NE(dialog, nullptr);
    auto* group = Get<QGroupBox>(*dialog, "gbPosition");
    // At open, the position group is disabled and the centre button is checked.
    EXPECT_FALSE(group->isEnabled());
    EXPECT_TRUE(Get<QRadioButton>(*dialog, "rbPosCenter")->isChecked());
    Get<QRadioButton>(*dialog, "rbSizeNone")->click();
    EXPECT_TRUE(group->isEnabled());
    Get<QRadioButton>(*dialog, "rbPosRandom")->click();
    // A kept size with a random place gives Stretch 3.
    EXPECT_EQ(dialog->Values().Stretch, 3);
    Get<QRadioButton>(*dialog, "rbSizeStretch")->click();
    EXPECT_FALSE(group->isEnabled());
    EXPECT_TRUE(Get<QRadioButton>(*dialog, "rbPosRandom")->isChecked()) << "the choice stays";
    // A stretched picture ignores the position, so Stretch is 1 even though the random button
    // stays checked.
    EXPECT_EQ(dialog->Values().Stretch, 1);
    Get<QRadioButton>(*dialog, "rbSizeNone")->click();
    // Back to a kept size, the remembered random place gives 3 again without a click.
    EXPECT_EQ(dialog->Values().Stretch, 3);
    // The order buttons keep their tag the same way.
    Get<QRadioButton>(*dialog, "rbMixed")->click();
    EXPECT_EQ(dialog->Values().DisplayOrder, 2);
}

TEST_F(ConfigWindowTest, TabsFollowTheirFlagsAndTheSoundTabTheMelodies) {
    struct Case {
        const char* what;
        std::function<void(PackageHeader&)> flags;
        int melodies;
        std::vector<const char*> shown;
        bool wholePlaylist;
    };
    // The last case leaves one melody and hides every other tab. With one melody, the shuffle and
    // play-one-random boxes are hidden as well.
    const Case cases[] = {
        {"all",
         [](PackageHeader&) {},
         2,
         {"tsGeneral", "tsPosition", "tsEffects", "tsSound", "tsBehavior"},
         true},
        {"no melodies: no Sound tab",
         [](PackageHeader&) {},
         0,
         {"tsGeneral", "tsPosition", "tsEffects", "tsBehavior"},
         true},
        {"melodies show the Sound tab whatever its flag says",
         [](PackageHeader& h) { h.HideSoundTab = true; },
         3,
         {"tsGeneral", "tsPosition", "tsEffects", "tsSound", "tsBehavior"},
         true},
        {"hide flags; one melody",
         [](PackageHeader& h) {
             h.HideGeneralTab = true;
             h.HidePositionTab = true;
             h.HideEffectsTab = true;
             h.HideBehaviorTab = true;
         },
         1,
         {"tsSound"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageContent content = Content();
        c.flags(content.header);
        // Copies of the first melody fill the list to the count, and 0 empties it. front() is read
        // before the resize, while both melodies are still there.
        content.melodies.resize(static_cast<size_t>(c.melodies), content.melodies.front());
        auto dialog = Open(content);
        ASSERT_NE(dialog, nullptr);
        std::vector<const char*> shown;
        // The five pages are checked in a fixed order, which the expected lists follow.
        for (const char* tab : {"tsGeneral", "tsPosition", "tsEffects", "tsSound", "tsBehavior"}) {
            if (TabShown(*dialog, tab)) {
                shown.push_back(tab);
            }
        }
        EXPECT_EQ(shown.size(), c.shown.size());
        // Only the shorter length is compared, so a size mismatch that has already failed cannot
        // index past either list.
        for (size_t i = 0; i < std::min(shown.size(), c.shown.size()); ++i) {
            EXPECT_STREQ(shown[i], c.shown[i]);
        }
        EXPECT_EQ(Get<QWidget>(*dialog, "cbShuffle")->isHidden(), !c.wholePlaylist);
        EXPECT_EQ(Get<QWidget>(*dialog, "cbPlayOneRandom")->isHidden(), !c.wholePlaylist);
        const QWidget* loop = Get<QWidget>(*dialog, "cbLoop");
        const int playlist = Get<QWidget>(*dialog, "GroupBox1")->height();
        if (c.wholePlaylist) {
            // With both playlist boxes shown, the group is at least 93 design pixels tall.
            EXPECT_GE(playlist, Scaled(*dialog, 93));
        } else {
            // cbLoop's top + its height + 10: 47 pixels as designed.
            EXPECT_EQ(playlist, loop->y() + loop->height() + Scaled(*dialog, 10));
            EXPECT_EQ(playlist, Scaled(*dialog, 47));
        }
    }
}

TEST_F(ConfigWindowTest, TheWebsiteButtonShowsOnlyWithALinkAndOpensItAsAWebAddress) {
    {
        SCOPED_TRACE("no link");
        auto dialog = Open(Content());
        ASSERT_NE(dialog, nullptr);
        // With no link, the button is hidden by its own flag.
        EXPECT_TRUE(Get<QPushButton>(*dialog, "btnWebsite")->isHidden());
    }
    PackageContent content = Content();
    content.extra.WebLink = "www.example.com/savers";
    auto dialog = Open(content);
    ASSERT_NE(dialog, nullptr);
    auto* website = Get<QPushButton>(*dialog, "btnWebsite");
    EXPECT_TRUE(website->isVisible());
    EXPECT_TRUE(Get<QPushButton>(*dialog, "btnAbout")->isVisible());
    website->click();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], "http://www.example.com/savers");
    // It keeps the prefix for the rest of the run.
    website->click();
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[1], "http://www.example.com/savers");
    // The dialog keeps the prefixed address, while the package data keeps the text it was given.
    EXPECT_EQ(dialog->WebLink(), "http://www.example.com/savers");
    EXPECT_EQ(dialog->PackageData().extra.WebLink, "www.example.com/savers") << "the package keeps its text";
}

TEST_F(ConfigWindowTest, TheBannerTakesItsPlaceOnlyWhenThePackageHasOne) {
    struct Case {
        const char* what;
        bool banner;
        std::string link;
        int height; // at 96 dpi
    };
    // With a banner the dialog is 366 design pixels tall, without one 297. The difference, 69, is
    // how far the controls panel sits below the top.
    const Case cases[] = {
        {"banner with a link", true, "https://example.com/banner", 381 - 15},
        {"banner without a link", true, "", 381 - 15},
        {"no banner: 84 pixels lower", false, "https://example.com/banner", 381 - 84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened_.clear();
        PackageContent content = Content();
        if (c.banner) {
            // A solid 468 by 60 banner, so the pixel read back at (10, 10) must be this colour.
            content.banner = SolidPicture(QColor(30, 90, 200), 468, 60);
        }
        content.extra.Bannerlink = c.link;
        auto dialog = Open(content);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->width(), Scaled(*dialog, 505));
        EXPECT_EQ(dialog->height(), Scaled(*dialog, c.height));
        EXPECT_EQ(Get<QWidget>(*dialog, "BannerPlaceHolderPanel")->isVisible(), c.banner);
        EXPECT_EQ(Get<QWidget>(*dialog, "ConfigControlsPanel")->y(), c.banner ? Scaled(*dialog, 69) : 0);
        EXPECT_EQ(Get<QWidget>(*dialog, "PageControl")->geometry().topLeft(),
                  QPoint(Scaled(*dialog, 10), Scaled(*dialog, 7)));
        // Fetched before the continue, so a missing banner label fails the test even in the case
        // without a banner.
        auto* banner = Get<QLabel>(*dialog, "imgBanner");
        if (!c.banner) {
            continue;
        }
        EXPECT_FALSE(banner->pixmap().isNull());
        EXPECT_EQ(banner->pixmap().toImage().pixelColor(10, 10), QColor(30, 90, 200));
        // The pointing hand shows only when there is a link to open.
        EXPECT_EQ(banner->cursor().shape(), c.link.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // Only a left-button release is sent, and that alone makes the label open its link.
        const QPointF at(20, 20);
        QMouseEvent release(QEvent::MouseButtonRelease, at, banner->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(banner, &release);
        EXPECT_EQ(opened_.size(), c.link.empty() ? 0u : 1u);
        // Guarded, so the first entry is never read when the count check has already failed.
        if (!c.link.empty() && !opened_.empty()) {
            EXPECT_EQ(opened_[0].toStdString(), c.link);
        }
    }
}

TEST_F(ConfigWindowTest, TheAboutDialogShowsThePackagesTextsOrItsOwn) {
    struct Case {
        const char* what;
        std::string title, about, link;
        QString shownTitle, shownText;
    };
    // Line breaks of \r\n come out as \n. Empty texts show "Untitled" and "Created by Unknown
    // Author". Markup is shown as plain text.
    const Case cases[] = {
        {
            "the package's texts",
            "Sea Views",
            "Pictures of the sea.\r\nEnjoy.",
            "www.example.com",
            "Sea Views",
            "Pictures of the sea.\nEnjoy.",
        },
        {"none: the stored defaults and no link", "", "", "", "Untitled", "Created by Unknown Author"},
        {"markup stays text", "<b>Bold</b>", "", "", "<b>Bold</b>", "Created by Unknown Author"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened_.clear();
        ExtraData texts;
        texts.Title = c.title;
        texts.AboutText = c.about;
        texts.WebLink = c.link;
        // Built straight from the texts, with its own opener and no settings dialog around it.
        AboutWindow about(SaverTexts::Of(texts), [this](const QString& link) {
            opened_.push_back(link);
            return true;
        });
        EXPECT_EQ(about.windowTitle(), "About");
        auto* title = about.findChild<QLabel*>("Title");
        auto* text = about.findChild<QLabel*>("Text");
        auto* link = about.findChild<ClickLabel*>("Link");
        ASSERT_TRUE(title && text && link);
        EXPECT_EQ(title->text(), c.shownTitle);
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        EXPECT_EQ(text->text(), c.shownText);
        EXPECT_EQ(link->isHidden(), c.link.empty());
        // Short texts leave the dialog at its design size of 314 by 168.
        EXPECT_EQ(about.size(), QSize(Scaled(about, 314), Scaled(about, 168)));
        if (!c.link.empty()) {
            EXPECT_EQ(link->text().toStdString(), c.link);
            // Clicked directly, the link reaches the opener as stored, without the prefix the
            // Website button adds.
            emit link->clicked();
            ASSERT_EQ(opened_.size(), 1u);
            // As stored: no prefix here.
            EXPECT_EQ(opened_[0].toStdString(), c.link);
        }
    }
    // A long text makes the dialog taller instead of being cut.
    ExtraData texts;
    // Forty x's, 600 spaces, then a phrase repeated thirty times: enough text to need more than
    // the design height.
    texts.AboutText = std::string(40, 'x') + std::string(600, ' ') + "end";
    for (int i = 0; i < 30; ++i) {
        texts.AboutText += " many words here";
    }
    // An empty opener, since nothing here is clicked.
    AboutWindow about(SaverTexts::Of(texts), {});
    auto* text = about.findChild<QLabel*>("Text");
    // The label is at least as tall as its text needs at its width, the dialog has grown past 168,
    // and the text ends above the Close button.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GT(about.height(), Scaled(about, 168));
    EXPECT_LE(text->geometry().bottom(), about.findChild<QPushButton*>("btnClose")->y());
}

// Where the saver's Flash slides cannot play, About says which package they need, under
// the text and above the link, and grows to hold it.
TEST_F(ConfigWindowTest, TheAboutDialogNamesTheFlashPackageWhenTheSaversMoviesCannotPlay) {
    ExtraData texts;
    texts.AboutText = "Pictures and a movie.";
    texts.WebLink = "www.example.com";
    AboutWindow plain(SaverTexts::Of(texts), {});
    // Without the note argument, no Note label exists at all.
    EXPECT_EQ(plain.findChild<QLabel*>("Note"), nullptr);

    // The fourth argument adds the note.
    AboutWindow about(SaverTexts::Of(texts), {}, nullptr, FlashMissingNote());
    auto* note = about.findChild<QLabel*>("Note");
    ASSERT_NE(note, nullptr);
    // The note names the tessaviro-flash package, sits between the text's bottom and the link's
    // top, and makes the dialog taller than the plain one.
    EXPECT_TRUE(note->text().contains("tessaviro-flash")) << note->text().toStdString();
    EXPECT_GT(about.height(), plain.height());
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "whole, not cut";
    EXPECT_GT(note->y(), about.findChild<QLabel*>("Text")->geometry().bottom());
    EXPECT_LT(note->geometry().bottom(), about.findChild<ClickLabel*>("Link")->y());
}

// The design's sizes, with DejaVu Sans for Tahoma: every caption is whole, and every
// control lies inside its group and its group inside its page.
TEST_F(ConfigWindowTest, NoCaptionIsCut) {
    PackageContent content = Content();
    // A link, so the Website button is shown and gets measured too.
    content.extra.WebLink = "https://example.com";
    auto dialog = Open(content);
    ASSERT_NE(dialog, nullptr);
    auto* tabs = Get<QTabWidget>(*dialog, "PageControl");
    for (int i = 0; i < tabs->count(); ++i) {
        // Each page is made current, with events processed, so its layout is applied before it is
        // measured.
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        const QWidget* page = tabs->widget(i);
        SCOPED_TRACE(page->objectName().toStdString());
        for (const QGroupBox* g : page->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(page->rect().contains(g->geometry()))
                << g->title().toStdString() << " leaves its page";
            // A group's title, plus 10 pixels, must fit its width.
            EXPECT_GT(g->width(), g->fontMetrics().horizontalAdvance(g->title()) + 10)
                << g->title().toStdString();
            for (const QWidget* w : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // A hidden child takes no room and is skipped.
                if (w->isHidden()) {
                    continue;
                }
                EXPECT_TRUE(g->rect().contains(w->geometry()))
                    << w->objectName().toStdString() << " leaves " << g->title().toStdString();
                // Check boxes and radio buttons, but not push buttons, must be at least as wide as
                // their size hint. They must also be at least as tall as the indicator or a line
                // of text, whichever is taller.
                if (const auto* b = qobject_cast<const QAbstractButton*>(w);
                    b && !qobject_cast<const QPushButton*>(w)) {
                    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
                    const int indicator = b->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, b);
                    EXPECT_GE(b->height(), std::max(indicator, b->fontMetrics().height()))
                        << b->text().toStdString();
                }
                if (const auto* l = qobject_cast<const QLabel*>(w)) {
                    EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
                    EXPECT_GE(l->height(), l->sizeHint().height()) << l->text().toStdString();
                }
            }
        }
        // Siblings do not overlap.
        for (const QGroupBox* g : page->findChildren<QGroupBox*>()) {
            const auto children = g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (const QWidget* a : children) {
                for (const QWidget* b : children) {
                    if (a < b && !a->isHidden() && !b->isHidden()) {
                        EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                            << a->objectName().toStdString() << " and " << b->objectName().toStdString();
                    }
                }
            }
        }
    }
    for (const char* name : {"btnAbout", "btnWebsite", "btnClose", "btnSelectAll", "btnSelectNone"}) {
        const auto* b = Get<QPushButton>(*dialog, name);
        // The & that marks an accelerator takes no width, so it is removed before measuring. The
        // button's bottom-right corner must lie inside the dialog.
        EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(b->text().remove('&')) + 8) << name;
        EXPECT_TRUE(dialog->rect().contains(b->mapTo(dialog.get(), b->rect().bottomRight()))) << name;
    }
    for (int i = 0; i < tabs->count(); ++i) {
        // Every tab is at least 70 design pixels wide and wider than its caption.
        EXPECT_GE(tabs->tabBar()->tabRect(i).width(), Scaled(*dialog, 70));
        EXPECT_GT(tabs->tabBar()->tabRect(i).width(),
                  tabs->tabBar()->fontMetrics().horizontalAdvance(tabs->tabText(i)));
    }
    EXPECT_EQ(Get<QGroupBox>(*dialog, "gbExit")->title(), "Exit Conditions");
}

TEST_F(ConfigWindowTest, TheEffectPreviewPlaysTheSelectedEffectAndAlternatesThePictures) {
    auto dialog = Open(Content());
    ASSERT_NE(dialog, nullptr);
    auto* tabs = Get<QTabWidget>(*dialog, "PageControl");
    tabs->setCurrentWidget(Get<QWidget>(*dialog, "tsEffects"));
    auto* list = Get<QListWidget>(*dialog, "lbEffects");
    DisplayImage& preview = dialog->PreviewImage();
    // SamplePicture(false) is the clouds and SamplePicture(true) the sunset.
    const Raster32& clouds = dialog->SamplePicture(false);
    const Raster32& sunset = dialog->SamplePicture(true);
    EXPECT_TRUE(SameRaster(preview.Shown(), sunset)) << "the sunset shows until the first preview";

    // A tick before anything is selected does nothing, even after a click.
    Tick(*dialog);
    // NoUpdate moves the current row without selecting it. That counts as a click, so the state
    // becomes Requested, but with nothing selected the next tick starts nothing.
    list->setCurrentRow(4, QItemSelectionModel::NoUpdate);
    EXPECT_EQ(dialog->Preview().CurrentState(), PreviewMachine::State::Requested);
    Tick(*dialog);
    TransitionEngine& engine = dialog->PreviewEngine();
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(dialog->Preview().CurrentState(), PreviewMachine::State::Requested);

    // Selected: the next tick plays effect 5 over the clouds; the gate holds it.
    clock_.Shut();
    // Selects row 4, which is effect 5.
    list->setCurrentRow(4);
    Tick(*dialog);
    EXPECT_TRUE(engine.Running());
    EXPECT_EQ(dialog->Preview().CurrentState(), PreviewMachine::State::Running);
    QCoreApplication::processEvents();

    // A click while it plays stops it; nothing new starts until it has ended.
    list->setCurrentRow(9);
    EXPECT_TRUE(engine.StopRequested());
    Tick(*dialog);
    EXPECT_EQ(dialog->Preview().CurrentState(), PreviewMachine::State::Requested);
    // Opening the gate lets the engine's sleeps return, so it can act on the stop and end.
    clock_.Open();
    ASSERT_TRUE(WaitFor([&engine] { return !engine.Running(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(SameRaster(preview.Shown(), clouds)) << "a stopped preview shows its whole picture";

    // The next tick plays the new effect over the other picture, to its end.
    Tick(*dialog);
    EXPECT_EQ(dialog->Preview().CurrentState(), PreviewMachine::State::Running);
    EXPECT_TRUE(dialog->Preview().UseSecond() == false);
    ASSERT_TRUE(WaitFor([&engine] { return !engine.Running(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(SameRaster(preview.Shown(), sunset));
    // With no click pending, a tick after the run has ended brings the machine back to Idle.
    Tick(*dialog);
    EXPECT_EQ(dialog->Preview().CurrentState(), PreviewMachine::State::Idle);
    // The preview never touched the check marks.
    EXPECT_EQ(list->item(9)->checkState(), Qt::Unchecked);
}

TEST_F(ConfigWindowTest, AnUnusablePackageOrSettingsEndWithTheMessageAndStatus1) {
    // Made first, so its timer is running when a message box opens. The box's own event loop
    // drives the timer.
    MessageBoxAnswerer answerer;
    {
        SCOPED_TRACE("no package");
        QFile bare(dir_.filePath("bare.scr"));
        ASSERT_TRUE(bare.open(QIODevice::WriteOnly));
        // Three hundred bytes that are not a package: Start ends the dialog with status 1 and
        // names the file on standard error.
        bare.write(QByteArray(300, 'x'));
        bare.close();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(OpenPath(bare.fileName()), nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(exitCode_, 1);
        EXPECT_NE(err.find(bare.fileName().toStdString()), std::string::npos) << err;
    }
    {
        SCOPED_TRACE("settings of the wrong kind");
        exitCode_.reset();
        // Only reading fails here. The dialog ends with status 1, prints the path and reason, and
        // writes nothing.
        store_.readFailure =
            Failure{"/home/me/.config/Tessaviro/Dialog Test.conf", "Seconds: \"abc\" is not a whole number"};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Open(Content()), nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(exitCode_, 1);
        EXPECT_NE(
            err.find("/home/me/.config/Tessaviro/Dialog Test.conf: Seconds: \"abc\" is not a whole number"),
            std::string::npos)
            << err;
        EXPECT_EQ(store_.writes, 0) << "nothing is written over the file";
    }
    // One box per case, and both show the package error text, even the one about settings.
    ASSERT_EQ(answerer.texts.size(), 2u);
    for (const QString& text : answerer.texts) {
        EXPECT_EQ(text, PackageErrorText());
    }
}

TEST_F(ConfigWindowTest, SettingsThatCannotBeSavedAreReportedAndEndWithStatus1) {
    MessageBoxAnswerer answerer;
    // Reading still works, so the dialog opens. Only the write on closing fails.
    store_.writeFailure =
        Failure{"/home/me/.config/Tessaviro/Dialog Test.conf", "its directory is not writable"};
    auto dialog = Open(Content());
    ASSERT_NE(dialog, nullptr);
    ::testing::internal::CaptureStderr();
    // Accepting tries the write. The box starts with the saving message and names the path and
    // reason, standard error reports it too, and the status is 1.
    dialog->accept();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialog->ExitCode(), 1);
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_TRUE(answerer.texts[0].startsWith("The settings could not be saved."));
    EXPECT_TRUE(answerer.texts[0].contains(
        "/home/me/.config/Tessaviro/Dialog Test.conf: its directory is not writable"));
    EXPECT_NE(err.find("could not be saved"), std::string::npos) << err;
}

// The two sample pictures differ all over, so every effect shows its shape; they are
// opaque, a blue sky and a warm sunset. TESSAVIRO_KEEP_SHOTS=1 keeps them for a look.
TEST(SamplePictures, AreOpaqueAndDifferEverywhere) {
    // Each check runs at two sizes of the sample pictures.
    for (const QSize size : {QSize(119, 95), QSize(179, 143)}) {
        const Raster32 sky = DrawCloudySky(size.width(), size.height());
        const Raster32 sunset = DrawSunsetOverWater(size.width(), size.height());
        ASSERT_EQ(QSize(sky.Width(), sky.Height()), size);
        ASSERT_EQ(QSize(sunset.Width(), sunset.Height()), size);
        // Counts pixels whose three channel differences add up to less than 40. That must stay
        // under a fiftieth of the picture: at 119 by 95, that is fewer than 226 of the 11305
        // pixels.
        int same = 0;
        for (int32_t y = 0; y < sky.Height(); ++y) {
            for (int32_t x = 0; x < sky.Width(); ++x) {
                // A top byte of 255 means fully opaque.
                EXPECT_EQ(sky.Pixel(x, y) >> 24, 255u);
                EXPECT_EQ(sunset.Pixel(x, y) >> 24, 255u);
                const QColor a = QColor::fromRgb(sky.Pixel(x, y));
                const QColor b = QColor::fromRgb(sunset.Pixel(x, y));
                // The comparison's bool adds 0 or 1 to the count.
                same += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                            std::abs(a.blue() - b.blue()) <
                        40;
            }
        }
        EXPECT_LT(same, size.width() * size.height() / 50);
        // The sky is blue at the top; the sunset warm at its horizon.
        const QColor top = QColor::fromRgb(sky.Pixel(size.width() / 2, 2));
        // Two rows from the top in the middle, blue must beat red by more than 60. At a tenth of
        // the width and half the height of the sunset, red must beat blue by the same margin.
        EXPECT_GT(top.blue(), top.red() + 60);
        const QColor horizon = QColor::fromRgb(sunset.Pixel(size.width() / 10, size.height() / 2));
        EXPECT_GT(horizon.red(), horizon.blue() + 60);
        if (qEnvironmentVariableIsSet("TESSAVIRO_KEEP_SHOTS")) {
            // Saved under the temporary directory with the width in the name, for example
            // tessaviro-samples-119-sky.png.
            const QString base = QDir::tempPath() + QStringLiteral("/tessaviro-samples-%1").arg(size.width());
            sky.Image().save(base + "-sky.png");
            sunset.Image().save(base + "-sunset.png");
            std::printf("kept %s-*.png\n", qPrintable(base));
        }
    }
}

} // namespace
} // namespace tessaviro::testing
