// The settings store over QSettings: what a saver reads from the files people leave
// (hand edits included), what a write leaves, and how a file that cannot be used is
// reported.

#include "settings/QtSettingsStore.h"
#include "settings/support/SettingsHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tessaviro::testing {
namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    QString Dir() const { return home_.Dir(); }
    QString PathOf(const std::string& title) const { return home_.PathOf(title); }
    void Leave(const std::string& title, const QByteArray& text) const { home_.Leave(title, text); }
    QString Text(const std::string& title) const { return home_.Text(title); }

    // The author's defaults of the test package.
    static SaverSettings Defaults() {
        SaverSettings s;
        s.Seconds = 9;
        s.Effect = EffectSet{2, 3};
        s.ExitESC = false;
        return s;
    }

    SettingsHome home_;
    QtSettingsStore store_;
};

// People edit these files: the forms they write read the same as QSettings' own.
TEST_F(SettingsStoreTest, HandWrittenFormsReadAsTheirValues) {
    struct Case {
        const char* left;
        std::function<void(SaverSettings&)> read;
    };
    const Case cases[] = {
        {"Effect=1,5,116\n",
         [](SaverSettings& s) {
             s.Effect = EffectSet{1, 5, 116};
         }},
        {"Effect=1, 5, 116\n",
         [](SaverSettings& s) {
             s.Effect = EffectSet{1, 5, 116};
         }},
        {"Effect=\"1,5,116\"\n",
         [](SaverSettings& s) {
             s.Effect = EffectSet{1, 5, 116};
         }},
        {"Effect=\"1, 5,116\"\n",
         [](SaverSettings& s) {
             s.Effect = EffectSet{1, 5, 116};
         }},
        {"Effect=42\n", [](SaverSettings& s) { s.Effect = EffectSet{42}; }},
        {"Effect=\n", [](SaverSettings& s) { s.Effect.Clear(); }},
        {"Effect=\"\"\n", [](SaverSettings& s) { s.Effect.Clear(); }},
        {"Loop=0\nMute=1\nDesktopStart=-4\nExitESC=TRUE\n",
         [](SaverSettings& s) {
             s.Loop = false;
             s.Mute = true;
             s.DesktopStart = true;
             s.ExitESC = true;
         }},
        {"Seconds = 7 \n", [](SaverSettings& s) { s.Seconds = 7; }},
        {"Seconds=\"12\"\n", [](SaverSettings& s) { s.Seconds = 12; }},
        {"; a comment\nSeconds=3\nSomethingElse=x\n", [](SaverSettings& s) { s.Seconds = 3; }},
        // Out of range: read as the values that play the same, so nothing past the store
        // meets them.
        {"Seconds=-5\nStretch=8\n",
         [](SaverSettings& s) {
             s.Seconds = 0;
             s.Stretch = 3;
         }},
        {"Seconds=0\nEffectSpeed=99\nDisplayOrder=7\n",
         [](SaverSettings& s) {
             s.Seconds = 0;
             s.EffectSpeed = 10;
             s.DisplayOrder = 0;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        const std::string title = "Hand " + std::to_string(n++);
        Leave(title, c.left);
        SaverSettings expected = Defaults();
        c.read(expected);
        const Result<SaverSettings> read = store_.Read(title, Defaults());
        ASSERT_TRUE(read.ok()) << read.error().Text();
        EXPECT_EQ(*read, expected);
    }
}

// A value that cannot be used stops the saver and the dialog with one message; stderr
// then names the value and the file, which stays as it was.
TEST_F(SettingsStoreTest, AValueOfTheWrongKindFailsNamingTheValueAndTheFile) {
    struct Case {
        const char* left;
        const char* says;
    };
    const Case cases[] = {
        {"Seconds=abc\n", "Seconds: \"abc\" is not a whole number"},
        {"Seconds=5.5\n", "Seconds: \"5.5\" is not a whole number"},
        {"EffectSpeed=99999999999\n", "EffectSpeed: \"99999999999\" is not a whole number"},
        {"Stretch=1, 2\n", "Stretch: \"1,2\" is not a whole number"},
        {"Loop=maybe\n", "Loop: \"maybe\" is neither true, false nor a number"},
        {"Effect=117\n", "Effect: effect 117 does not exist"},
        {"Effect=0,5\n", "Effect: effect 0 does not exist"},
        {"Effect=1,,5\n", "Effect: \"1,,5\" is not a list of effect numbers"},
        {"Effect=sunny\n", "Effect: \"sunny\" is not a list of effect numbers"},
        {"ExitESC=@Invalid()\n", "ExitESC: the stored value is of no kind a setting can have"},
        {"[General\nSeconds=3\n", "cannot be parsed as settings"},
        // Found by fuzzing: such a line read as nothing, and a later write dropped it and
        // said the disk was full.
        {"Seconds=3\nmy notes\nLoop=true\n", "cannot be parsed as settings"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        const std::string title = "Wrong " + std::to_string(n++);
        Leave(title, c.left);
        const Result<SaverSettings> read = store_.Read(title, Defaults());
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().item, PathOf(title).toStdString());
        EXPECT_NE(read.error().Text().find(c.says), std::string::npos) << read.error().Text();
        EXPECT_EQ(Text(title), QString::fromUtf8(c.left));
    }
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadGivesTheDefaultsAndSaysWhy) {
    const std::string title = "Blocked";
    ASSERT_TRUE(QDir().mkpath(PathOf(title)));
    ::testing::internal::CaptureStderr();
    const Result<SaverSettings> read = store_.Read(title, Defaults());
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, Defaults());
    EXPECT_NE(err.find(PathOf(title).toStdString()), std::string::npos) << err;
    EXPECT_NE(err.find("a directory stands where the file belongs"), std::string::npos) << err;

    // Reading with no file creates nothing.
    QTemporaryDir other;
    setenv("XDG_CONFIG_HOME", other.filePath("fresh").toUtf8().constData(), 1);
    ASSERT_TRUE(store_.Read("Anything", Defaults()).ok());
    EXPECT_FALSE(QFile::exists(other.filePath("fresh")));
}

TEST_F(SettingsStoreTest, WritingReplacesTheFileWholeAndKeepsWhatElseItHolds) {
    const std::string title = "Atomic";
    Leave(title, "Custom=keep me\n[Other]\nnote=hello\n");
    struct stat before {};
    ASSERT_EQ(::stat(PathOf(title).toUtf8().constData(), &before), 0);
    ASSERT_TRUE(store_.Write(title, Defaults()).ok());
    struct stat after {};
    ASSERT_EQ(::stat(PathOf(title).toUtf8().constData(), &after), 0);
    // A new file renamed over the old one: never half a file in its place.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromStdString(SettingsFileName(title))});
    QSettings check(PathOf(title), QSettings::IniFormat);
    EXPECT_EQ(check.value("Custom").toString(), "keep me");
    EXPECT_EQ(check.value("Other/note").toString(), "hello");
    EXPECT_EQ(check.value("Seconds").toString(), "9");
}

TEST_F(SettingsStoreTest, AFailedWriteSaysWhere) {
    {
        SCOPED_TRACE("a directory where the file belongs");
        ASSERT_TRUE(QDir().mkpath(PathOf("Dir")));
        const Status s = store_.Write("Dir", Defaults());
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().item, PathOf("Dir").toStdString());
        EXPECT_NE(s.error().Text().find("a directory stands where the file belongs"), std::string::npos)
            << s.error().Text();
    }
    {
        SCOPED_TRACE("a file where the settings directory belongs");
        QFile blocker(QDir(home_.Path()).filePath("blocked"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setenv("XDG_CONFIG_HOME", QDir(home_.Path()).filePath("blocked").toUtf8().constData(), 1);
        const Status s = store_.Write("Anything", Defaults());
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.error().Text().find(QDir(home_.Path()).filePath("blocked").toStdString()),
                  std::string::npos)
            << s.error().Text();
    }
    {
        SCOPED_TRACE("a file QSettings cannot parse is left as it is");
        setenv("XDG_CONFIG_HOME", QDir(home_.Path()).filePath("config").toUtf8().constData(), 1);
        Leave("Damaged", "[General\nSeconds=3\nmy notes\n");
        const Status s = store_.Write("Damaged", Defaults());
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(Text("Damaged"), "[General\nSeconds=3\nmy notes\n");
        // A line that is no name=value, in an otherwise good file.
        Leave("Noted", "Seconds=3\nmy notes\n");
        const Status noted = store_.Write("Noted", Defaults());
        ASSERT_FALSE(noted.ok());
        EXPECT_NE(noted.error().Text().find("cannot be parsed"), std::string::npos) << noted.error().Text();
        EXPECT_EQ(Text("Noted"), "Seconds=3\nmy notes\n");
    }
}

TEST_F(SettingsStoreTest, TheStoreFindsEachTitlesFile) {
    for (const std::string title : {"My Holiday", "", "a/b"}) {
        const Result<std::string> where = QtSettingsStore::Location(title);
        ASSERT_TRUE(where.ok());
        EXPECT_EQ(*where, PathOf(title).toStdString());
        SaverSettings s = Defaults();
        s.Seconds = 33;
        ASSERT_TRUE(store_.Write(title, s).ok());
        EXPECT_TRUE(QFile::exists(PathOf(title)));
        EXPECT_EQ(store_.Read(title, Defaults())->Seconds, 33);
    }
}

// Titles that make one file name each keep their own settings: closing one saver's
// dialog never writes over another's. The first title keeps the name it always had.
TEST_F(SettingsStoreTest, TitlesThatMakeOneFileNameKeepTheirOwnSettings) {
    const std::string longTitle(250, 'a');
    struct Case {
        const char* what;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"separators and a control character",
         {"Holiday/2024", "Holiday_2024", "Holiday\\2024", std::string("Holiday\x01") + "2024"}},
        {"long titles that differ only after the cut", {longTitle + "1", longTitle + "2", longTitle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Dir()).removeRecursively();
        for (size_t i = 0; i < c.titles.size(); ++i) {
            SaverSettings s = Defaults();
            s.Seconds = 10 + static_cast<int32_t>(i);
            ASSERT_TRUE(store_.Write(c.titles[i], s).ok());
        }
        for (size_t i = 0; i < c.titles.size(); ++i) {
            SCOPED_TRACE(i);
            const Result<SaverSettings> read = store_.Read(c.titles[i], Defaults());
            ASSERT_TRUE(read.ok()) << read.error().Text();
            EXPECT_EQ(read->Seconds, 10 + static_cast<int32_t>(i));
            const Result<std::string> where = QtSettingsStore::Location(c.titles[i]);
            ASSERT_TRUE(where.ok());
            EXPECT_LE(QFileInfo(QString::fromStdString(*where)).fileName().toUtf8().size(),
                      static_cast<qsizetype>(kMaxSettingsFileNameBytes));
            if (i == 0) {
                EXPECT_EQ(*where, PathOf(c.titles[0]).toStdString()) << "the first keeps its name";
            }
        }
        // One file each, and nothing else beside them.
        EXPECT_EQ(QDir(Dir()).entryList(QDir::Files | QDir::Hidden).size(),
                  static_cast<qsizetype>(c.titles.size()));
    }
}

// A file from before titles were recorded reads as it always did, for the first title
// that opens it; the next write records that title, and from then on another title
// whose name it is keeps its settings beside it.
TEST_F(SettingsStoreTest, AFileWithoutATitleBelongsToTheFirstThatOpensIt) {
    Leave("Holiday_2024", "[General]\nSeconds=42\nCustom=keep me\n");
    const Result<SaverSettings> old = store_.Read("Holiday/2024", Defaults());
    ASSERT_TRUE(old.ok()) << old.error().Text();
    EXPECT_EQ(old->Seconds, 42);

    SaverSettings mine = *old;
    mine.Seconds = 43;
    ASSERT_TRUE(store_.Write("Holiday/2024", mine).ok());
    EXPECT_TRUE(Text("Holiday_2024").contains("Title=Holiday/2024")) << Text("Holiday_2024").toStdString();
    EXPECT_TRUE(Text("Holiday_2024").contains("Custom=keep me"));

    // The other title now finds the file taken: its defaults, and a file of its own.
    const Result<SaverSettings> other = store_.Read("Holiday_2024", Defaults());
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(*other, Defaults());
    SaverSettings theirs = Defaults();
    theirs.Seconds = 7;
    ASSERT_TRUE(store_.Write("Holiday_2024", theirs).ok());
    EXPECT_EQ(store_.Read("Holiday_2024", Defaults())->Seconds, 7);
    EXPECT_EQ(store_.Read("Holiday/2024", Defaults())->Seconds, 43);
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Holiday_2024-" + QString::fromStdString(TitleHash("Holiday_2024")) + ".conf",
                           "Holiday_2024.conf"}));
}

// On Windows the values keep the registry's own types.
TEST(StoredForms, TheRegistryKeepsNumbersAndTheEffectBytes) {
    SaverSettings s;
    s.Loop = true;
    s.Mute = false;
    s.Seconds = 17;
    s.Effect = EffectSet{1, 5, 116};
    for (const SettingRow& row : kSettingRows) {
        const QVariant text = StoredValue(row, s, StoredForm::Text);
        const QVariant registry = StoredValue(row, s, StoredForm::Registry);
        if (row.name == "Loop") {
            EXPECT_EQ(text, QVariant(true));
            EXPECT_EQ(registry, QVariant(1));
        } else if (row.name == "Effect") {
            EXPECT_EQ(text, QVariant(QStringLiteral("1,5,116")));
            EXPECT_EQ(registry, QVariant(QString() + QChar(1) + QChar(5) + QChar(116)));
        } else if (row.name == "Seconds") {
            EXPECT_EQ(registry, QVariant(17));
        }
        // Either form reads back as the value it was written from.
        const std::pair<StoredForm, QVariant> forms[] = {{StoredForm::Text, text},
                                                         {StoredForm::Registry, registry}};
        for (const auto& [form, stored] : forms) {
            SaverSettings back;
            back.Effect = EffectSet{9};
            ASSERT_TRUE(TakeStoredValue(row, stored, form, back).ok()) << row.name;
            EXPECT_EQ(StoredValue(row, back, StoredForm::Text), text) << row.name;
        }
    }
    const SettingRow& effect = kSettingRows[7];
    SaverSettings back;
    EXPECT_FALSE(TakeStoredValue(effect, QVariant(QString(QChar(117))), StoredForm::Registry, back).ok());
    EXPECT_TRUE(TakeStoredValue(kSettingRows[4], QVariant(7u), StoredForm::Registry, back).ok());
    EXPECT_TRUE(back.Loop);
}

} // namespace
} // namespace tessaviro::testing
