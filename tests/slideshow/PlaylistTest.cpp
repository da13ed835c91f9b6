// The melody playlist: the orders (sequential and shuffled, with and without Loop,
// one at random, muted, none), what a video slide does to it, the files it leaves,
// and melodies that fail. A recording player stands in for GStreamer.

#include "slideshow/Playlist.h"

#include "package/PackageReader.h"
#include "package/PackageWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaviro {
namespace {

// Opens what it is told to accept, remembers which melody each file held, and ends
// a playback when the test says so.
class RecordingPlayer final : public MediaPlayer {
public:
    // Close runs first, so a refused or failed open leaves no file and no pending report from the
    // previous playback. While accept is false, every file is refused.
    bool Open(const std::string& file) override {
        Close();
        if (!accept) {
            return false;
        }
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly)) {
            return false;
        }
        file_ = file;
        // Every melody is extracted to the same file name, so the file's content is what tells
        // which melody played.
        content_ = f.readAll().toStdString();
        return true;
    }
    void Close() override {
        file_.clear();
        onEnd_ = nullptr;
    }
    // Playing stays true from here until End or Close clears the stored callback.
    void Play(std::function<void(PlaybackEnd)> onEnd) override {
        onEnd_ = std::move(onEnd);
        played.push_back(content_);
    }
    std::string FileName() const override { return file_; }
    std::optional<VideoSize> NaturalSize() const override { return std::nullopt; }
    void SetVideoSink(VideoSink*) override {}

    bool Playing() const { return static_cast<bool>(onEnd_); }
    // The playback ends by itself (as a report arrives from the event loop).
    void End(PlaybackEnd how = PlaybackEnd::Finished) {
        // The callback is moved out and cleared before it runs, because the report may Close, Open
        // and Play the next melody, which replaces onEnd_ while the old callback is still
        // executing.
        auto report = std::move(onEnd_);
        onEnd_ = nullptr;
        // A failed ASSERT here returns from End without calling anything.
        ASSERT_TRUE(report) << "nothing plays";
        report(how);
    }

    bool accept = true;
    // The content of each file played, in order ("melody 2", "clip").
    std::vector<std::string> played;

private:
    std::string file_;
    std::string content_;
    std::function<void(PlaybackEnd)> onEnd_;
};

// Does what the saver's host does when a video slide ends: closes the player and clears
// VideoPlaying. It also counts the calls.
class RecordingHost final : public PlaylistHost {
public:
    RecordingHost(ShowState& state, MediaPlayer& media) : state_(state), media_(media) {}
    void EndVideo() override {
        ++videoEnds;
        media_.Close();
        state_.VideoPlaying = false;
    }
    int videoEnds = 0;

private:
    ShowState& state_;
    MediaPlayer& media_;
};

class PlaylistTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        // The melody files live under this temporary directory (see MelodyPath), so the tests'
        // file checks look there.
        setenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8().constData(), 1);
    }

    // A package of count melodies, each file saying which it is; read as the saver
    // reads it.
    void Load(int count, const char* ext = ".mid") {
        // Odd-numbered melodies are stored compressed, so both kinds of section are extracted. The
        // package is then read back with ReadScope::Tables, as the saver reads it, and MelodyIndex
        // is reset to 0.
        PackageContent content;
        for (int i = 0; i < count; ++i) {
            PackageItem melody;
            melody.record.Ext = ext;
            const std::string text = "melody " + std::to_string(i);
            melody.data.assign(text.begin(), text.end());
            melody.compressed = i % 2 == 1;
            content.melodies.push_back(melody);
        }
        const std::string path = dir_.filePath("melodies.pkg").toStdString();
        ASSERT_TRUE(WritePackage(content, path).ok());
        auto read = ReadPackage(path, {ReadScope::Tables});
        ASSERT_TRUE(read.ok());
        package_ = std::move(read.value());
        state_.MelodyIndex = 0;
    }

    // The melody numbers played so far, -1 for anything else.
    std::vector<int> Played() const {
        std::vector<int> out;
        for (const std::string& s : media_.played) {
            // rfind at position 0 is a prefix test: "melody 2" gives 2 and "clip" gives -1.
            out.push_back(s.rfind("melody ", 0) == 0 ? std::stoi(s.substr(7)) : -1);
        }
        return out;
    }

    // Lets every melody that plays end, up to ends times.
    void EndMelodies(int ends) {
        // Stops as soon as nothing plays, so ends is an upper bound.
        for (int i = 0; i < ends && media_.Playing(); ++i) {
            media_.End();
        }
    }

    std::string MelodyPath(const char* ext = ".mid") const {
        return runtime_.filePath(QString("tessaviro/SSSND") + ext).toStdString();
    }

    QTemporaryDir runtime_;
    QTemporaryDir dir_;
    Package package_;
    ShowState state_;
    RecordingPlayer media_;
    RandomSource random_;
    // Declared after state_ and media_, so the references it binds refer to members that are
    // already constructed.
    RecordingHost host_{state_, media_};
};

// The order a shuffled playlist takes, by its own rule: each round the indices
// 0..n-1, every position swapped with one drawn from the whole range, taken from the
// end.
std::vector<int> ShuffledRounds(int n, int rounds, uint64_t seed) {
    // The result holds rounds x n entries. It must draw from the same seed, in the same order, as
    // the playlist does for the expected order to match.
    RandomSource r;
    r.Seed(seed);
    std::vector<int> out;
    for (int k = 0; k < rounds; ++k) {
        std::vector<int> bag(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            bag[static_cast<size_t>(i)] = i;
        }
        for (int j = 0; j < n; ++j) {
            // Each draw spans the whole range 0..n-1 rather than a shrinking one.
            std::swap(bag[static_cast<size_t>(j)], bag[static_cast<size_t>(r.Below(n))]);
        }
        // Appended back to front, because the playlist takes melodies from the bag's end.
        out.insert(out.end(), bag.rbegin(), bag.rend());
    }
    return out;
}

TEST_F(PlaylistTest, TheOrdersOfEverySetting) {
    struct Case {
        const char* name;
        int melodies;
        bool oneRandom;
        PlaylistSettings settings; // Loop, Mute, ShuffleMelody
        int ends;
        std::vector<int> played;
        int32_t indexAfter;
    };
    // With Loop, ends endings give ends + 1 plays: 7 ends give 8 plays, and the index is left on
    // melody 1, which is still playing. Without Loop, the sequential index stops at 3, one past
    // the last melody, and a finished shuffle leaves -1.
    const std::vector<Case> cases = {
        {"sequential, Loop", 3, false, {true, false, false}, 7, {0, 1, 2, 0, 1, 2, 0, 1}, 1},
        {"sequential, once", 3, false, {false, false, false}, 7, {0, 1, 2}, 3},
        {"shuffled, once", 3, false, {false, false, true}, 7, ShuffledRounds(3, 1, 5), -1},
        {"shuffled, Loop: a new order each round",
         3,
         false,
         {true, false, true},
         8,
         [] {
             // Eight endings give nine plays, three full rounds, and the melody left playing is
             // the ninth entry.
             std::vector<int> v = ShuffledRounds(3, 3, 5);
             v.resize(9);
             return v;
         }(),
         ShuffledRounds(3, 3, 5)[8]},
        {"one at random, Loop", 5, true, {true, false, false}, 3, {0, 0, 0, 0}, 0},
        {"one at random, once", 5, true, {false, false, false}, 3, {0}, 1},
        {"muted", 3, false, {true, true, false}, 3, {}, 0},
        {"muted, shuffled", 3, false, {true, true, true}, 3, {}, 0},
        {"no melodies", 0, false, {true, false, false}, 3, {}, 0},
        {"no melodies, shuffled", 0, false, {true, false, true}, 3, {}, -1},
    };
    for (const Case& c : cases) {
        media_.played.clear();
        state_ = ShowState();
        Load(c.melodies);
        // Seed 5 matches ShuffledRounds' seed, so the expected shuffles line up.
        random_.Seed(5);
        Playlist list(package_, state_, media_, random_, host_);
        list.ChooseOneRandom(c.oneRandom);
        list.Settings = c.settings;
        list.Start();
        EndMelodies(c.ends);
        std::vector<int> played = Played();
        // The chosen melody varies with the draw, so every occurrence of it is rewritten as 0
        // before the comparison.
        if (c.oneRandom) {
            // One random melody is the whole playlist: whichever it was, it repeats.
            ASSERT_FALSE(played.empty()) << c.name;
            EXPECT_EQ(list.MelodyCount(), 1) << c.name;
            EXPECT_EQ(package_.header.MelodyCount, c.melodies)
                << c.name << ": the package keeps its melodies";
            const int chosen = played.front();
            std::replace(played.begin(), played.end(), chosen, 0);
        }
        EXPECT_EQ(played, c.played) << c.name;
        EXPECT_EQ(state_.MelodyIndex, c.indexAfter) << c.name;
        // A playback is pending only with Loop on, Mute off and at least one melody.
        EXPECT_EQ(media_.Playing(), c.settings.Loop && !c.settings.Mute && c.melodies > 0) << c.name;
        // Dropping the pending report keeps the next case's endings away from this case's
        // playlist.
        media_.Close();
    }
}

// PlayOneRandom: one draw picks the run's melody from the whole table, which the
// package keeps; off, or with one melody, every melody plays.
TEST_F(PlaylistTest, OneRandomMelodyIsDrawnFromTheWholeTable) {
    Load(5);
    std::set<int> chosen;
    // Forty seeds over five melodies; more than two distinct picks shows that the draw varies.
    for (uint64_t seed = 0; seed < 40; ++seed) {
        media_.played.clear();
        state_ = ShowState();
        random_.Seed(seed);
        Playlist list(package_, state_, media_, random_, host_);
        list.ChooseOneRandom(true);
        list.Settings = {true, false, false};
        list.Start();
        // Two endings give three plays of the same melody.
        EndMelodies(2);
        const std::vector<int> played = Played();
        ASSERT_EQ(played.size(), 3u);
        EXPECT_TRUE(played[0] == played[1] && played[1] == played[2]) << "the one melody repeats";
        chosen.insert(played[0]);
        EXPECT_EQ(list.MelodyCount(), 1);
        EXPECT_EQ(package_.melodies.size(), 5u);
        media_.Close();
        // Removes the extracted file before the next seed.
        list.DeleteCurrentMelodyFile();
    }
    EXPECT_GT(chosen.size(), 2u) << "the choice is random";

    for (const int count : {5, 1}) {
        Load(count);
        Playlist list(package_, state_, media_, random_, host_);
        // Off with five melodies, or on with a single one, the count stays the package's.
        list.ChooseOneRandom(count == 1);
        EXPECT_EQ(list.MelodyCount(), count);
    }
}

TEST_F(PlaylistTest, AShuffledRoundWithoutLoopIsTheLast) {
    Load(4);
    random_.Seed(9);
    Playlist list(package_, state_, media_, random_, host_);
    list.Settings = {false, false, true};
    list.Start();
    // Start took the first of four melodies from the bag, leaving three.
    EXPECT_EQ(list.MelodyBag.size(), 3u) << "the rest of the round";
    EXPECT_FALSE(list.MelodyBagDone);
    EndMelodies(3);
    EXPECT_TRUE(list.MelodyBag.empty());
    // MelodyBagDone is set once the bag is emptied without Loop. The next ending then sets
    // MelodyIndex to -1 and starts nothing.
    EXPECT_TRUE(list.MelodyBagDone) << "its last melody was taken";
    std::vector<int> played = Played();
    std::sort(played.begin(), played.end());
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 3}));
    media_.End();
    EXPECT_EQ(state_.MelodyIndex, -1);
    EXPECT_FALSE(media_.Playing());
}

TEST_F(PlaylistTest, AVideoSlideInTheMiddleOfAMelodyIsFollowedByTheNextMelody) {
    for (bool mute : {false, true}) {
        media_.played.clear();
        state_ = ShowState();
        Load(3);
        Playlist list(package_, state_, media_, random_, host_);
        list.Settings = {true, mute, false};
        list.Start();
        // A muted start extracts no melody file.
        EXPECT_EQ(QFile::exists(QString::fromStdString(MelodyPath())), !mute);

        // The video branch takes the player over; the melody's end never comes.
        const std::string clip = dir_.filePath("SSIMG.avi").toStdString();
        QFile f(QString::fromStdString(clip));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("clip");
        f.close();
        media_.Close();
        ASSERT_TRUE(media_.Open(clip));
        // The clip plays with the playlist's own reporter. Because VideoPlaying is set, its end is
        // handled as the end of the video slide through host_, and then the next melody starts.
        media_.Play(list.Reporter());
        state_.VideoPlaying = true;

        host_.videoEnds = 0;
        media_.End(PlaybackEnd::Finished);
        EXPECT_EQ(host_.videoEnds, 1) << "the report ends the video slide";
        if (mute) {
            EXPECT_EQ(Played(), (std::vector<int>{-1})) << "muted: still nothing after the clip";
            EXPECT_FALSE(media_.Playing());
        } else {
            // Melody 0, the clip, then melody 1.
            EXPECT_EQ(Played(), (std::vector<int>{0, -1, 1})) << "melody 0 is not resumed";
            EXPECT_TRUE(media_.Playing());
        }
        media_.Close();
        list.DeleteCurrentMelodyFile();
    }
}

TEST_F(PlaylistTest, AClipThatFailsWhilePlayingEndsItsSlideAndTheMelodiesGoOn) {
    Load(2);
    Playlist list(package_, state_, media_, random_, host_);
    list.Settings = {true, false, false};
    list.Start();
    media_.Close();
    // Here the melody's own file stands as the clip. A Failed end while VideoPlaying is set still
    // ends the slide, and the playlist goes on with melody 1.
    ASSERT_TRUE(media_.Open(MelodyPath()));
    media_.Play(list.Reporter());
    state_.VideoPlaying = true;
    media_.End(PlaybackEnd::Failed);
    EXPECT_EQ(host_.videoEnds, 1);
    EXPECT_FALSE(state_.VideoPlaying);
    EXPECT_TRUE(media_.Playing()) << "melody 1";
    EXPECT_EQ(state_.MelodyIndex, 1);
}

TEST_F(PlaylistTest, EachMelodysFileLivesWhileItPlays) {
    // The extension is kept in the extracted file's name, so it is looked up as SSSND.MP3.
    Load(2, ".MP3");
    Playlist list(package_, state_, media_, random_, host_);
    list.Settings = {false, false, false};
    list.Start();
    const QString file = QString::fromStdString(MelodyPath(".MP3"));
    EXPECT_EQ(media_.FileName(), file.toStdString());
    EXPECT_TRUE(QFile::exists(file));
    media_.End();
    EXPECT_TRUE(QFile::exists(file)) << "melody 1, extracted to the same name";
    media_.End();
    EXPECT_FALSE(QFile::exists(file)) << "deleted after the last melody";

    // The saver's close deletes the current melody's file.
    state_.MelodyIndex = 0;
    // LoadMelody extracts again to the same path.
    ASSERT_TRUE(list.LoadMelody(0).ok());
    EXPECT_TRUE(QFile::exists(file));
    list.DeleteCurrentMelodyFile();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(PlaylistTest, AMelodyThatFailsWhilePlayingMovesOnUntilAWholeRoundHasFailed) {
    Load(3);
    Playlist list(package_, state_, media_, random_, host_);
    list.Settings = {true, false, false};
    list.Start();
    // Melody 0 fails and 1 plays. 1 finishes, which resets the failure count, then 2, 0 and 1 fail
    // in turn. The third failure in a row, one per melody, stops playback and deletes the file.
    media_.End(PlaybackEnd::Failed);
    EXPECT_EQ(Played(), (std::vector<int>{0, 1})) << "one bad file does not silence the rest";
    media_.End(PlaybackEnd::Finished);
    media_.End(PlaybackEnd::Failed);
    media_.End(PlaybackEnd::Failed);
    EXPECT_EQ(Played(), (std::vector<int>{0, 1, 2, 0, 1})) << "a success counts the failures anew";
    media_.End(PlaybackEnd::Failed);
    EXPECT_EQ(Played(), (std::vector<int>{0, 1, 2, 0, 1})) << "three failures in a row: silence";
    EXPECT_FALSE(media_.Playing());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(MelodyPath())));
}

TEST_F(PlaylistTest, MelodiesThatCannotBeExtractedOrOpenedLeaveTheSaverSilent) {
    // A package whose melody claims more bytes than its section holds.
    PackageContent content;
    PackageItem melody;
    melody.record.Ext = ".mid";
    melody.data = {'M', 'T', 'h', 'd'};
    // The record claims 1 MiB while the section holds 4 bytes, so extraction fails.
    melody.Size = 1 << 20;
    content.melodies.push_back(melody);
    const std::string path = dir_.filePath("damaged.pkg").toStdString();
    ASSERT_TRUE(WritePackage(content, path).ok());
    auto read = ReadPackage(path, {ReadScope::Tables});
    ASSERT_TRUE(read.ok());
    package_ = std::move(read.value());
    state_.MelodyIndex = 0;
    Playlist damaged(package_, state_, media_, random_, host_);
    EXPECT_FALSE(damaged.LoadMelody(0).ok());
    damaged.Start(); // no throw, no crash
    EXPECT_TRUE(media_.played.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(MelodyPath())));

    // A melody the player refuses: silent, no report, and nothing more plays.
    Load(2);
    // Open is refused, so Play is never called and no report is pending.
    media_.accept = false;
    Playlist refused(package_, state_, media_, random_, host_);
    refused.Start();
    EXPECT_FALSE(media_.Playing());
    EXPECT_TRUE(media_.played.empty());
}

TEST_F(PlaylistTest, AReportAfterThePlaylistIsGoneDoesNothing) {
    Load(2);
    std::function<void(PlaybackEnd)> report;
    {
        Playlist list(package_, state_, media_, random_, host_);
        // The reporter is copied out and outlives the playlist; calling it afterwards must start
        // nothing.
        report = list.Reporter();
    }
    report(PlaybackEnd::Finished);
    EXPECT_TRUE(media_.played.empty());
}

} // namespace
} // namespace tessaviro
