/*
 * Tests the editing of an XScreenSaver preferences file held as text. InstallHack adds or replaces
 * the player's entry in the programs list, takes the system defaults' list when the user's file
 * has none, and can make the entry the selected saver. UninstallHack removes the player's entries
 * and moves mode and selected with them, refusing an entry of that name that runs something else.
 * FindHackList reads each result back for checking. Entry formatting, names and copy file names
 * are checked separately, and WriteFileSafely is checked in a real temporary directory.
 */
#include "platform/XScreenSaverList.h"

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaviro {
namespace {

// The savers directory passed to every install and uninstall call. Demo's copy sits in it.
constexpr const char* kSavers = "/home/u/.local/share/tessaviro/savers";

// XScreenSaver's system defaults as its app-defaults file spells them (shortened).
constexpr const char* kDefaults = "! XScreenSaver app-defaults\n"
                                  "*mode:\t\t\trandom\n"
                                  "*programs:\t\t\t\t\t\t      \\\n"
                                  "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                                  "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
                                  "\t\t\t\tqix --root\t\t\t\t    \\n\n"
                                  "*lock:\t\t\tFalse\n";

// The saver installed in most cases. Its Copy is kSavers plus a file name, which the expected
// commands below rebuild.
SaverEntry Demo() {
    return {"Tessaviro Demo", "/usr/bin/tessaviro", std::string(kSavers) + "/Tessaviro_Demo.scr"};
}

// Unnamed entries fall back to the first word of their command, so "maze --root" lists as maze.
std::vector<std::string> Names(const std::vector<HackEntry>& entries) {
    std::vector<std::string> names;
    for (const HackEntry& e : entries) {
        names.push_back(e.Name.empty() ? e.Command.substr(0, e.Command.find(' ')) : e.Name);
    }
    return names;
}

struct InstallCase {
    const char* what;
    std::optional<std::string> userFile;
    std::vector<std::string> expectedNames; // the list after installing Demo()
    size_t expectedIndex;
    bool replaced;
    std::vector<std::string> keptLines; // lines of the user's file that must stay as written
};

TEST(XScreenSaverList, InstallKeepsEveryOtherEntryAndLine) {
    // An entry of ours pointing at an older copy, in the file's own layout: tabs, the quoted name,
    // the command, then a literal \n followed by a continuation backslash.
    const std::string ours = "\t\t\t\t\"Tessaviro Demo\"\t/usr/bin/tessaviro --package " +
                             std::string(kSavers) + "/Old.scr -root\t\t\t    \\n\\\n";
    // Ours goes at the end of the list unless an entry of ours is already there. In the long case
    // four user entries come first, one spread over two lines through a continuation, so ours
    // takes index 4.
    const InstallCase cases[] = {
        {"no settings file yet: the system's list plus ours",
         std::nullopt,
         {"maze", "superquadrics", "qix", "Tessaviro Demo"},
         3,
         false,
         {}},
        {"a file without a list takes the system's list",
         std::string("# XScreenSaver Preferences File\ntimeout:\t0:05:00\n"),
         {"maze", "superquadrics", "qix", "Tessaviro Demo"},
         3,
         false,
         {"# XScreenSaver Preferences File", "timeout:\t0:05:00"}},
        {"an empty list stays the user's: ours alone",
         std::string("timeout:\t0:05:00\nprograms:\nlock:\tTrue\n"),
         {"Tessaviro Demo"},
         0,
         false,
         {"timeout:\t0:05:00", "lock:\tTrue"}},
        {"a long list with comments and continuation lines",
         std::string("# XScreenSaver Preferences File\n"
                     "! a comment line\n"
                     "timeout:\t0:10:00\n"
                     "programs:\t\t\t\t\t\t\t      \\\n"
                     "\t\t\t\t\"My Maze\" maze --root -grid-size 4\t\t    \\n\\\n"
                     "-\t\t\t\tqix --root \\\n"
                     "\t\t  -solid -segments 100\t\t    \\n\\\n"
                     "  GL: \t\t\t\tgears --root\t\t\t    \\n\\\n"
                     "\t\t\t\t\"Colon: in a name\" attraction --root\t    \\n\n"
                     "\n"
                     "# after the list\n"
                     "pointerHysteresis: 10\n"),
         {"My Maze", "qix", "gears", "Colon: in a name", "Tessaviro Demo"},
         4,
         false,
         {"# XScreenSaver Preferences File", "! a comment line", "timeout:\t0:10:00", "# after the list",
          "pointerHysteresis: 10"}},
        {"our entry already present is replaced where it stands",
         "programs:\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n" + ours +
             "\t\t\t\tqix --root\t\t\t\t    \\n\n",
         {"maze", "Tessaviro Demo", "qix"},
         1,
         true,
         {}},
        {"a doubled entry of ours becomes one",
         "programs:\t\t\t\t\t\t\t      \\\n" + ours + "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n" + ours +
             "\t\t\t\tqix --root\t\t\t\t    \\n\n",
         {"Tessaviro Demo", "maze", "qix"},
         0,
         true,
         {}},
    };
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The final false leaves mode and selected untouched.
        auto edit = InstallHack(c.userFile, kDefaults, Demo(), kSavers, false);
        ASSERT_TRUE(edit.ok()) << edit.error().Text();
        EXPECT_EQ(edit->Index, c.expectedIndex);
        EXPECT_EQ(edit->Replaced, c.replaced);
        auto list = FindHackList(edit->Text);
        ASSERT_TRUE(list.has_value()) << edit->Text;
        EXPECT_EQ(Names(*list), c.expectedNames) << edit->Text;
        const HackEntry& entry = (*list)[c.expectedIndex];
        // Whatever the old entry pointed at, ours now runs Demo's copy with -root. A copy path
        // without spaces is written unquoted.
        EXPECT_EQ(entry.Command, "/usr/bin/tessaviro --package " + Demo().Copy + " -root");
        EXPECT_TRUE(entry.Enabled);
        for (const std::string& line : c.keptLines) {
            EXPECT_NE(edit->Text.find(line + "\n"), std::string::npos) << line;
        }
        // Installing again changes nothing but the stored text's spacing.
        auto again = InstallHack(edit->Text, kDefaults, Demo(), kSavers, false);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again->Text, edit->Text);
    }
}

TEST(XScreenSaverList, EntriesKeepTheirStateVisualAndText) {
    // A disabled, named GL entry, then an enabled one whose arguments contain a quoted space;
    // after install, ours comes third.
    const std::string file = "programs: \\\n- GL: \"Off one\" gears -root \\n\\\n  maze -root -x 'a b' \\n\n";
    auto edit = InstallHack(file, kDefaults, Demo(), kSavers, false);
    ASSERT_TRUE(edit.ok());
    auto list = FindHackList(edit->Text);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_FALSE((*list)[0].Enabled);
    EXPECT_EQ((*list)[0].Visual, "GL");
    EXPECT_EQ((*list)[0].Name, "Off one");
    // Text is the entry as written, without its leading spaces or its trailing \n and
    // continuation.
    EXPECT_EQ((*list)[0].Text, "- GL: \"Off one\" gears -root");
    EXPECT_EQ((*list)[1].Text, "maze -root -x 'a b'");
}

TEST(XScreenSaverList, SelectMakesOursTheOneSaver) {
    const std::string file =
        "mode:\t\trandom\nselected:\t-1\nprograms:\t\\\n maze --root \\n\\\n qix --root \\n\n";
    auto edit = InstallHack(file, kDefaults, Demo(), kSavers, true);
    ASSERT_TRUE(edit.ok());
    EXPECT_NE(edit->Text.find("mode:\t\tone\n"), std::string::npos) << edit->Text;
    EXPECT_NE(edit->Text.find("selected:\t2\n"), std::string::npos) << edit->Text;
    EXPECT_EQ(edit->Text.find("random"), std::string::npos);
    EXPECT_EQ(edit->Text.find("-1"), std::string::npos);
    // Neither resource present: both are added.
    auto fresh = InstallHack(std::nullopt, kDefaults, Demo(), kSavers, true);
    ASSERT_TRUE(fresh.ok());
    EXPECT_NE(fresh->Text.find("mode:\t\tone\n"), std::string::npos);
    EXPECT_NE(fresh->Text.find("selected:\t3\n"), std::string::npos);
}

TEST(XScreenSaverList, RefusesWhatWouldLoseOrBreakAnEntry) {
    // Another saver under our name is never taken over.
    const std::string foreign = "programs: \\\n \"Tessaviro Demo\" maze --root \\n\n";
    // The only entry carries our name but runs maze, so installing must fail rather than overwrite
    // it.
    EXPECT_FALSE(InstallHack(foreign, kDefaults, Demo(), kSavers, false).ok());
    // Names and paths that would break out of the quotes or into the shell.
    const SaverEntry bad[] = {
        {"a \"quoted\" name", "/usr/bin/tessaviro", "/s/a.scr"},
        {"two\nlines", "/usr/bin/tessaviro", "/s/a.scr"},
        {"back\\slash", "/usr/bin/tessaviro", "/s/a.scr"},
        {"", "/usr/bin/tessaviro", "/s/a.scr"},
        {"ok", "/usr/bin/tessaviro", "/home/$(reboot)/a.scr"},
        {"ok", "/usr/bin/tessaviro", "/home/it's/a.scr"},
        {"ok", "/opt/`x`/tessaviro", "/s/a.scr"},
    };
    for (const SaverEntry& e : bad) {
        EXPECT_FALSE(FormatSaverEntry(e).ok()) << e.Name << " " << e.Player << " " << e.Copy;
    }
    auto spaced = FormatSaverEntry({"ok", "/usr/bin/tessaviro", "/home/a b/x.scr"});
    ASSERT_TRUE(spaced.ok());
    // A space alone is allowed. The copy path is then single-quoted, and a tab separates the
    // quoted name from the command.
    EXPECT_EQ(*spaced, "\"ok\"\t/usr/bin/tessaviro --package '/home/a b/x.scr' -root");
}

TEST(XScreenSaverList, NamesAndCopyNamesFromTitles) {
    // Double quotes become single quotes, backslashes become slashes and tabs become spaces, with
    // outer spaces trimmed. A blank title falls back to a fixed name, and a 500-character title
    // still gives a name CheckHackName accepts.
    EXPECT_EQ(HackNameFromTitle("Sea \"Blue\"\\Green\tx "), "Sea 'Blue'/Green x");
    EXPECT_EQ(HackNameFromTitle("  "), "Tessaviro saver");
    EXPECT_TRUE(CheckHackName(HackNameFromTitle(std::string(500, 'a'))).ok());
    // A name like this one is kept as it stands, with .scr added.
    EXPECT_EQ(SaverCopyName("Autumn_Leaves-2"), "Autumn_Leaves-2.scr");
    // Replaced characters bring a hash, so that similar names never share a copy.
    EXPECT_NE(SaverCopyName("a b"), SaverCopyName("a_b"));
    EXPECT_NE(SaverCopyName("a b"), SaverCopyName("a/b"));
    // Whatever the name, the copy's file name has no slash and does not start with a dot.
    for (const char* name : {"../../etc/passwd", ".hidden", "a/b", ""}) {
        const std::string file = SaverCopyName(name);
        EXPECT_EQ(file.find('/'), std::string::npos) << file;
        EXPECT_NE(file.front(), '.') << file;
    }
}

TEST(XScreenSaverList, UninstallTakesOutOnlyOurEntryAndMovesTheSelection) {
    // The user's own maze entry is called Tessaviro Demo. Other and then Late are installed after
    // it, giving Tessaviro Demo, Other, Late with selected still at 2.
    auto installed = InstallHack(
        std::string("selected:\t2\nprograms: \\\n \"Tessaviro Demo\" maze --root \\n\n"), kDefaults,
        {"Other", "/usr/bin/tessaviro", std::string(kSavers) + "/Other.scr"}, kSavers, false);
    ASSERT_TRUE(installed.ok());
    auto withDemo =
        InstallHack(installed->Text + "", kDefaults,
                    {"Late", "/usr/bin/tessaviro", std::string(kSavers) + "/Late.scr"}, kSavers, false);
    ASSERT_TRUE(withDemo.ok());
    // "Tessaviro Demo" here is the user's maze, not ours: it stays.
    EXPECT_FALSE(UninstallHack(withDemo->Text, "Tessaviro Demo", kSavers).ok());
    // Removing Other from index 1 moves the selected Late from 2 to 1 and reports Other's copy
    // path.
    auto removed = UninstallHack(withDemo->Text, "Other", kSavers);
    ASSERT_TRUE(removed.ok()) << removed.error().Text();
    EXPECT_EQ(removed->Copies, std::vector<std::string>{std::string(kSavers) + "/Other.scr"});
    EXPECT_EQ(Names(*FindHackList(removed->Text)), (std::vector<std::string>{"Tessaviro Demo", "Late"}));
    EXPECT_NE(removed->Text.find("selected:\t1\n"), std::string::npos) << removed->Text;
    // Once Other is gone, a second removal finds nothing to remove and fails.
    EXPECT_FALSE(UninstallHack(removed->Text, "Other", kSavers).ok());
}

// A user's file with our "Demo" among other savers; `mode` and `selected` as given.
std::string FileWith(const char* mode, const char* selected, const std::vector<std::string>& entries) {
    std::string text = "# XScreenSaver Preferences File\ntimeout:\t0:10:00\n";
    if (mode) {
        text += std::string("mode:\t\t") + mode + "\n";
    }
    if (selected) {
        text += std::string("selected:\t") + selected + "\n";
    }
    text += "programs:\t\\\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        text += "\t" + entries[i] + " \\n" + (i + 1 < entries.size() ? "\\" : "") + "\n";
    }
    return text + "lock:\t\tFalse\n";
}

struct SelectionCase {
    const char* what;
    const char* mode;
    const char* selected;
    std::vector<std::string> entries; // "OURS" stands for our Demo entry
    const char* expectedMode;         // nullptr: no mode line
    const char* expectedSelected;     // nullptr: no selected line
    ListRemoval::Choice nowRuns;
    const char* nowSelected; // the name reported for Choice::Next
};

TEST(XScreenSaverList, UninstallKeepsTheSelectionOnTheSameSaver) {
    // Our entry, pointing at Demo's copy under kSavers.
    const std::string ours = "\"Tessaviro Demo\" /usr/bin/tessaviro --package " + std::string(kSavers) +
                             "/Tessaviro_Demo.scr -root";
    using Choice = ListRemoval::Choice;
    // Indices count list entries. Removing ours at 1 moves a selection at 2 to 1, and two copies
    // of ours before index 3 move it to 1. When ours was selected, the next enabled saver takes
    // over, or the nearest enabled one before it when ours is last. With no enabled saver left,
    // mode becomes random and selected becomes -1.
    const SelectionCase cases[] = {
        {"selected before ours stays",
         "one",
         "0",
         {"maze -root", "OURS", "qix -root"},
         "one",
         "0",
         Choice::Unchanged,
         ""},
        {"selected after ours moves down with its saver",
         "one",
         "2",
         {"maze -root", "OURS", "qix -root"},
         "one",
         "1",
         Choice::Unchanged,
         ""},
        {"after two copies of ours, down by two",
         "one",
         "3",
         {"OURS", "maze -root", "OURS", "qix -root"},
         "one",
         "1",
         Choice::Unchanged,
         ""},
        {"ours selected: the next saver",
         "one",
         "1",
         {"maze -root", "OURS", "qix -root"},
         "one",
         "1",
         Choice::Next,
         "qix"},
        {"ours selected and last: the one before",
         "one",
         "2",
         {"maze -root", "qix -root", "OURS"},
         "one",
         "1",
         Choice::Next,
         "qix"},
        {"disabled savers are passed over",
         "one",
         "0",
         {"OURS", "- maze -root", "-GL: \"Gears\" gears -root", "\"Qix\" qix -root"},
         "one",
         "2",
         Choice::Next,
         "Qix"},
        {"disabled ones before too",
         "one",
         "2",
         {"\"Maze\" maze -root", "- qix -root", "OURS"},
         "one",
         "0",
         Choice::Next,
         "Maze"},
        {"ours the only saver: random", "one", "0", {"OURS"}, "random", "-1", Choice::Random, ""},
        {"ours the only enabled one: random",
         "one",
         "1",
         {"- maze -root", "OURS", "- qix -root"},
         "random",
         "-1",
         Choice::Random,
         ""},
        {"random already: the selection moves, the mode stays",
         "random",
         "1",
         {"maze -root", "OURS", "qix -root"},
         "random",
         "1",
         Choice::Unchanged,
         ""},
        {"random already, nothing left", "random", "0", {"OURS"}, "random", "-1", Choice::Unchanged, ""},
        {"nothing selected", "one", "-1", {"maze -root", "OURS"}, "one", "-1", Choice::Unchanged, ""},
        {"no mode or selection at all",
         nullptr,
         nullptr,
         {"OURS", "maze -root"},
         nullptr,
         nullptr,
         Choice::Unchanged,
         ""},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> entries;
        for (const std::string& e : c.entries) {
            // Each OURS placeholder becomes our entry line.
            entries.push_back(e == "OURS" ? ours : e);
        }
        const std::string file = FileWith(c.mode, c.selected, entries);
        auto removed = UninstallHack(file, "Tessaviro Demo", kSavers);
        ASSERT_TRUE(removed.ok()) << removed.error().Text();
        const std::string& text = removed->Text;
        // As XScreenSaver writes them: the key, tabs, the value.
        auto expectLine = [&text](std::string_view key, std::string_view tabs, const char* value) {
            if (value) {
                std::string line("\n");
                line.append(key).append(tabs).append(value).append("\n");
                EXPECT_NE(text.find(line), std::string::npos) << text;
            } else {
                EXPECT_EQ(text.find(key), std::string::npos) << text;
            }
        };
        expectLine("mode:", "\t\t", c.expectedMode);
        expectLine("selected:", "\t", c.expectedSelected);
        EXPECT_EQ(removed->NowRuns, c.nowRuns);
        if (c.nowRuns == Choice::Next) {
            EXPECT_EQ(removed->SelectedName, c.nowSelected);
            // For Next, the reported index equals the value written to selected.
            EXPECT_EQ(std::to_string(removed->SelectedIndex), c.expectedSelected);
        }
        // Nothing else of the file changes.
        for (const char* line :
             {"# XScreenSaver Preferences File\n", "timeout:\t0:10:00\n", "lock:\t\tFalse\n"}) {
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
        // Every copy of ours is gone, not only the first.
        EXPECT_EQ(text.find("Tessaviro Demo"), std::string::npos);
        auto list = FindHackList(text);
        ASSERT_TRUE(list.has_value());
        // The list shrinks by exactly the number of our entries.
        EXPECT_EQ(list->size(), entries.size() - static_cast<size_t>(
                                                     std::count(c.entries.begin(), c.entries.end(), "OURS")));
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // Reads the whole file as bytes. A file that cannot be opened gives an empty string.
    s << in.rdbuf();
    return s.str();
}

TEST(XScreenSaverList, WriteFileSafelyBacksUpKeepsModeAndFollowsLinks) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("real").toStdString();
    ASSERT_TRUE(WriteFileSafely(path, "first\n").ok());
    EXPECT_EQ(ReadAll(path), "first\n");
    // access fails when no .bak file exists.
    EXPECT_NE(::access((path + ".bak").c_str(), F_OK), 0) << "nothing to back up the first time";
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const std::string link = dir.filePath("link").toStdString();
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // Writing through the link must change the target, keep the old content in the target's .bak,
    // and leave the link a link.
    ASSERT_TRUE(WriteFileSafely(link, "second\n").ok());
    EXPECT_EQ(ReadAll(path), "second\n");
    EXPECT_EQ(ReadAll(path + ".bak"), "first\n");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The 0600 mode set before the rewrite survives it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An unwritable place fails and leaves no temporary file behind.
    EXPECT_FALSE(WriteFileSafely(dir.filePath("missing/file").toStdString(), "x").ok());
}

} // namespace
} // namespace tessaviro
