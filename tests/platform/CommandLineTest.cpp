/*
 * Tests the command-line parsing. ModeLetter picks the host's mode letter from raw arguments.
 * ParseCommandLine first takes out the player's own --package and --windowed options, then applies
 * the same letter rule to what remains, which it keeps as HostArguments.
 */
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace tessaviro {
namespace {

struct LetterCase {
    QStringList args;
    QString letter;
};

TEST(ModeLetter, HostRule) {
    // The cases show the rule: only the first argument counts, and its second character,
    // upper-cased, is the letter. So "xs" gives S, "s" and "/" give nothing, and "-sx /p" gives S
    // from "-sx" alone.
    const LetterCase cases[] = {
        {{"/s"}, "S"},      {{"-S"}, "S"}, {{"/S"}, "S"}, {{"/s:123"}, "S"},     {{"s"}, ""},
        {{"/c:4567"}, "C"}, {{}, ""},      {{""}, ""},    {{"/p", "1234"}, "P"}, {{"/p:1234"}, "P"},
        {{"/a"}, "A"},      {{"xs"}, "S"}, {{"/"}, ""},   {{"/ss"}, "S"},        {{"-sx", "/p"}, "S"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModeLetter(c.args), c.letter) << c.args.join(' ').toStdString();
    }
}

TEST(ParseCommandLine, OurOptionsAreTakenOutBeforeTheRule) {
    struct Case {
        QStringList args;
        QString letter;
        QString package;
        bool windowed;
        QStringList host;
    };
    // --package takes the next argument as its value even when it looks like a mode. So "--package
    // /s" leaves no letter and no host arguments.
    const Case cases[] = {
        {{"--package", "old.scr", "/s"}, "S", "old.scr", false, {"/s"}},
        {{"/s", "--package=x.scr"}, "S", "x.scr", false, {"/s"}},
        {{"--windowed", "--package", "a b.scr"}, "", "a b.scr", true, {}},
        {{"--package", "/s"}, "", "/s", false, {}},
        {{"--windowed", "s"}, "", "", true, {"s"}},
        {{"/c:4567", "--windowed"}, "C", "", true, {"/c:4567"}},
    };
    for (const auto& c : cases) {
        const LaunchOptions o = ParseCommandLine(c.args);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_TRUE(o.Error.isEmpty()) << name << ": " << o.Error.toStdString();
        EXPECT_EQ(o.Letter, c.letter) << name;
        EXPECT_EQ(o.PackagePath, c.package) << name;
        EXPECT_EQ(o.Windowed, c.windowed) << name;
        EXPECT_EQ(o.HostArguments, c.host) << name;
    }
}

TEST(ParseCommandLine, PreviewParentOnlyFromASecondDecimalArgument) {
    // A preview parent is read only with the P letter and a separate plain decimal second
    // argument. The player's own options after it do not get in the way.
    EXPECT_EQ(ParseCommandLine({"/p", "1234"}).PreviewParent, std::optional<uint32_t>(1234));
    EXPECT_EQ(ParseCommandLine({"/P", "77", "--package", "f"}).PreviewParent, std::optional<uint32_t>(77));
    // "/p:1234", hex, a negative number and another letter each give no parent.
    EXPECT_FALSE(ParseCommandLine({"/p:1234"}).PreviewParent);
    EXPECT_FALSE(ParseCommandLine({"/p", "0x12"}).PreviewParent);
    EXPECT_FALSE(ParseCommandLine({"/p", "-5"}).PreviewParent);
    EXPECT_FALSE(ParseCommandLine({"/s", "1234"}).PreviewParent);
}

TEST(ParseCommandLine, XScreenSaverOptions) {
    const LaunchOptions root = ParseCommandLine({"-root"});
    EXPECT_TRUE(root.Root);
    EXPECT_TRUE(root.XScreenSaver());
    // -window-id accepts hex with 0x as well as decimal. Either form makes XScreenSaver() true, as
    // -root does.
    const LaunchOptions hex = ParseCommandLine({"-window-id", "0x2a00007"});
    EXPECT_EQ(hex.WindowId, std::optional<uint32_t>(0x2a00007));
    EXPECT_TRUE(hex.XScreenSaver());
    EXPECT_EQ(ParseCommandLine({"-window-id", "44040199"}).WindowId, std::optional<uint32_t>(44040199));
    EXPECT_FALSE(ParseCommandLine({"/s"}).XScreenSaver());
}

TEST(ParseCommandLine, UsageErrors) {
    const QStringList bad[] = {
        {"--package"},         {"--package="},      {"--frobnicate"},        {"-window-id"},
        {"-window-id", "abc"}, {"-window-id", "0"}, {"--windowed", "-root"},
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(ParseCommandLine(args).Error.isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_TRUE(ParseCommandLine({"--help"}).Help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).Version);
}

} // namespace
} // namespace tessaviro
