// The settings from the file a person left, through the dialog's panel, to the file
// its close writes: the real store in a private home, the panel's rules without a
// window.

#include "config/ConfigPanel.h"
#include "settings/QtSettingsStore.h"
#include "settings/support/SettingsHome.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaviro::testing {
namespace {

// The author's defaults of the test package.
SaverSettings Defaults() {
    SaverSettings s;
    s.Seconds = 9;
    s.Effect = EffectSet{2, 3};
    s.ExitESC = false;
    return s;
}

// Each case goes through four steps under one title: it reads the left file or none, passes what
// was read through the panel's rules, writes on close, and reads again. The final read must give
// back what the panel closed with.
TEST(PanelRoundTrip, FromTheFileLeftToTheFileWritten) {
    // Each case has its own read and edit, so the test can tell what the store changes while
    // reading from what the panel changes while showing.
    struct Case {
        const char* name;
        const char* left;                         // the file found; nullptr: none
        std::function<void(SaverSettings&)> read; // what reading changes from the defaults
        std::function<void(SaverSettings&)> edit; // what the panel shows, and the user does
        std::vector<QString> written;             // lines the close writes
    };
    // Cases share one home and one store, and only their titles keep their files apart.
    const Case cases[] = {
        {"no file: the defaults, then all 14 values and whose they are",
         nullptr,
         [](SaverSettings&) {},
         [](SaverSettings&) {},
         {"[General]", "Seconds=9", "Stretch=0", "DisplayOrder=0", "DesktopStart=false", "Loop=true",
          "Mute=false", "ShuffleMelody=false", "Effect=\"2,3\"", "EffectSpeed=5", "PlayOneRandom=false",
          "ExitMouseMove=true", "ExitMouseButton=true", "ExitKeyboard=true", "ExitESC=false",
          "Title=Round trip 0"}},
        {"Stretch 3, then Resize chosen",
         "[General]\nStretch=3\n",
         [](SaverSettings& s) { s.Stretch = 3; },
         [](SaverSettings& s) {
             // Stretch 3 splits into size choice 2 and position choice 1. The user picks size 0
             // and keeps the position, and the case expects that to be written as Stretch=0.
             EXPECT_EQ(SizeChoice(s.Stretch), 2);
             EXPECT_EQ(PositionChoice(s.Stretch), 1);
             s.Stretch = StretchFromChoices(0, PositionChoice(s.Stretch));
         },
         {"Stretch=0"}},
        {"effects 1, 5 and 116",
         nullptr,
         [](SaverSettings&) {},
         [](SaverSettings& s) {
             s.Effect = EffectSet{1, 5, 116};
         },
         {"Effect=\"1,5,116\""}},
        {"no effect",
         "Effect=1,5\n",
         [](SaverSettings& s) {
             // The unquoted Effect=1,5 is read like the quoted form that the store writes.
             s.Effect = EffectSet{1, 5};
         },
         [](SaverSettings& s) { s.Effect.Clear(); },
         {"Effect="}},
        {"effects by hand in their own order, with a repeat: shown as marks, written in order",
         "Effect=\"9, 2, 9\"\n",
         [](SaverSettings& s) {
             s.Effect = EffectSet{9, 2, 9};
         },
         [](SaverSettings& s) {
             // The hand order and the repeated 9 do not survive showing: the shown set equals {2,
             // 9}, and that is what gets written.
             EXPECT_EQ(s.Effect, (EffectSet{2, 9}));
         },
         {"Effect=\"2,9\""}},
        {"DisplayOrder 7 by hand: played and shown sequential, written 0",
         "DisplayOrder=7\n",
         [](SaverSettings& s) { s.DisplayOrder = 0; },
         [](SaverSettings& s) { EXPECT_EQ(s.DisplayOrder, 0); },
         {"DisplayOrder=0"}},
        {"Stretch 8 by hand: played and shown at a random position, written 3",
         "Stretch=8\n",
         [](SaverSettings& s) { s.Stretch = 3; },
         [](SaverSettings& s) {
             // Stretch 8 has already read as 3, so it shows the same choices as the stored 3 in
             // the Resize case.
             EXPECT_EQ(SizeChoice(s.Stretch), 2);
             EXPECT_EQ(PositionChoice(s.Stretch), 1);
         },
         {"Stretch=3"}},
        {"all exits false by hand: the keyboard one comes back",
         "ExitMouseMove=false\nExitMouseButton=0\nExitKeyboard=false\nExitESC=false\n",
         [](SaverSettings& s) { s.ExitMouseMove = s.ExitMouseButton = s.ExitKeyboard = s.ExitESC = false; },
         [](SaverSettings&) {},
         {"ExitMouseMove=false", "ExitMouseButton=false", "ExitKeyboard=true", "ExitESC=false"}},
        {"only Escape stays only Escape",
         "ExitMouseMove=0\nExitMouseButton=0\nExitKeyboard=0\nExitESC=1\n",
         [](SaverSettings& s) {
             // Unlike the all-false case, where ExitKeyboard comes back true, an exit set with
             // only Escape is written unchanged.
             s.ExitMouseMove = s.ExitMouseButton = s.ExitKeyboard = false;
             s.ExitESC = true;
         },
         [](SaverSettings&) {},
         {"ExitKeyboard=false", "ExitESC=true"}},
        {"out of the panel's range: played as stored (a speed of 99 as 10), written as shown",
         "Seconds=0\nEffectSpeed=99\n",
         [](SaverSettings& s) {
             // Seconds 0 is read as it is, and the panel shows it as 1. Speed 99 already reads as
             // 10.
             s.Seconds = 0;
             s.EffectSpeed = 10;
         },
         [](SaverSettings& s) { EXPECT_EQ(s.Seconds, 1); },
         {"Seconds=1", "EffectSpeed=10"}},
    };
    SettingsHome home;
    QtSettingsStore store;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives "Round trip 0" to the first case, which matches the Title line
        // expected in its written file.
        const std::string title = "Round trip " + std::to_string(n++);
        // Cases with no left file read nothing, so the read must equal Defaults() unchanged.
        if (c.left) {
            home.Leave(title, c.left);
        }
        // The expected read is the defaults plus this case's read changes, compared as a whole
        // struct.
        SaverSettings expected = Defaults();
        c.read(expected);
        const Result<SaverSettings> read = store.Read(title, Defaults());
        ASSERT_TRUE(read.ok()) << read.error().Text();
        EXPECT_EQ(*read, expected);

        // The edit lambdas check what ShownSettings gives and then act as the user.
        SaverSettings closed = ShownSettings(*read);
        c.edit(closed);
        const Status written = store.Write(title, closed);
        ASSERT_TRUE(written.ok()) << written.error().Text();
        const QString text = home.Text(title);
        // SkipEmptyParts drops blank lines, so the count below holds only real lines.
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        // Only the listed lines are checked, and their order does not matter.
        for (const QString& line : c.written) {
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in\n" << text.toStdString();
        }
        // Only a fresh file has a known length: 16 is [General], the 14 values and Title.
        if (!c.left) {
            EXPECT_EQ(lines.size(), 16) << text.toStdString();
        }
        // The reread must equal what the panel closed with, so writing loses nothing that was
        // shown.
        const Result<SaverSettings> again = store.Read(title, Defaults());
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, closed);
    }
}

} // namespace
} // namespace tessaviro::testing
