// The GStreamer player: every format a saver carries plays to its end, by content and
// not by name; a picture's size and frames; a stop or close is never an end, also
// with an end already on its way; an error while playing is an end of its own kind.
// Sinks run unsynchronised, so a file plays as fast as it decodes.

#include "media/GstMediaPlayer.h"

#include "media/ClipLimits.h"
#include "media/fixtures/MediaFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro::testing {
namespace {

class CountingSink final : public VideoSink {
public:
    void ShowFrame(const QImage& frame) override {
        ++frames;
        last = frame;
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    }
    int frames = 0;
    QImage last;
    bool onMainThread = true;
};

// Runs the event loop until pred() holds or ms have passed; pred() at the end.
bool RunUntil(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return pred();
}

void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
}

class GstMediaPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "media_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    // A fixture file in the test's directory.
    std::string Make(const std::string& name, const MediaSpec& spec) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        const std::string why = MakeMediaFile(path, spec);
        EXPECT_EQ(why, "") << name;
        return path;
    }
    std::string Midi(const std::string& name) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        EXPECT_TRUE(WriteBytes(path, MidiFileBytes()));
        return path;
    }

    static GstPlayerOptions Fast() { return {"fakesink", false, 5000}; }

    QTemporaryDir dir_;
    std::vector<PlaybackEnd> ends_;
    std::function<void(PlaybackEnd)> Record() {
        return [this](PlaybackEnd e) { ends_.push_back(e); };
    }
};

TEST_F(GstMediaPlayerTest, EveryFormatPlaysToItsEndWhateverItsNameSays) {
    struct Case {
        std::string name;              // the extension says nothing to the player
        std::optional<MediaSpec> spec; // none: the hand-made MIDI file (RIFF-wrapped for .RMI)
        std::optional<VideoSize> size;
    };
    const Case cases[] = {
        {"SSSND.wav", MediaSpec{MediaKind::Wav}, std::nullopt},
        {"SSSND.MP3", MediaSpec{MediaKind::Mp3}, std::nullopt},
        {"SSSND.ogg", MediaSpec{MediaKind::Ogg}, std::nullopt},
        {"SSSND.WMA", MediaSpec{MediaKind::Wma}, std::nullopt},
        {"SSSND.mid", std::nullopt, std::nullopt},
        {"SSSND.RMI", std::nullopt, std::nullopt},
        {"SSIMG.avi", MediaSpec{MediaKind::Avi, 0.4, 160, 120, 25, -1, true}, VideoSize{160, 120}},
        {"SSIMG.AVI", MediaSpec{MediaKind::Mpeg4Avi, 0.4, 176, 144, 25, -1, true}, VideoSize{176, 144}},
        {"SSIMG.MPG", MediaSpec{MediaKind::Mpg, 0.4, 176, 144}, VideoSize{176, 144}},
        {"SSIMG.mpeg", MediaSpec{MediaKind::Mpg, 0.4, 320, 240}, VideoSize{320, 240}},
        {"misnamed.mp3", MediaSpec{MediaKind::Wav}, std::nullopt},
        {"misnamed.wav", MediaSpec{MediaKind::Avi, 0.2, 96, 64}, VideoSize{96, 64}},
    };
    GstMediaPlayer player(Fast());
    CountingSink sink;
    player.SetVideoSink(&sink);
    for (const Case& c : cases) {
        std::string file;
        if (c.spec) {
            file = Make(c.name, *c.spec);
        } else if (c.name.ends_with(".RMI")) {
            file = dir_.filePath(QString::fromStdString(c.name)).toStdString();
            ASSERT_TRUE(WriteBytes(file, RmiFileBytes()));
        } else {
            file = Midi(c.name);
        }
        sink.frames = 0;
        ends_.clear();
        ASSERT_TRUE(player.Open(file)) << c.name;
        EXPECT_EQ(player.FileName(), file);
        EXPECT_EQ(player.NaturalSize(), c.size) << c.name;
        player.Play(Record());
        ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 10000)) << c.name << " never ended";
        RunFor(30);
        EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::Finished}) << c.name;
        if (c.size) {
            EXPECT_GT(sink.frames, 0) << c.name;
            EXPECT_EQ(sink.last.size(), QSize(c.size->Width, c.size->Height)) << c.name;
        } else {
            EXPECT_EQ(sink.frames, 0) << c.name;
        }
        player.Close();
        EXPECT_EQ(player.FileName(), "");
    }
    EXPECT_TRUE(sink.onMainThread);
}

TEST_F(GstMediaPlayerTest, AMidiFileSoundsThroughTheGeneralMidiSoundfont) {
    // The sound goes into a WAVE file instead of a device: without a soundfont the
    // synthesiser plays silence.
    const QString recorded = dir_.filePath("heard.wav");
    GstPlayerOptions options = Fast();
    options.AudioSink = "audioconvert ! audio/x-raw,format=S16LE,channels=1 ! wavenc ! filesink location=\"" +
                        recorded.toStdString() + "\"";
    {
        GstMediaPlayer player(options);
        ASSERT_TRUE(player.Open(Midi("tune.mid")));
        player.Play(Record());
        ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 10000));
    }
    QFile f(recorded);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wave = f.readAll();
    ASSERT_GT(wave.size(), 44 + 8000) << "about half a second of sound";
    int peak = 0;
    for (qsizetype i = 44; i + 1 < wave.size(); i += 2) {
        const auto sample =
            static_cast<int16_t>(static_cast<uint8_t>(wave[i]) | (static_cast<uint8_t>(wave[i + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(peak, 100) << "the notes are heard";
}

TEST_F(GstMediaPlayerTest, FilesThatAreNoMediaAreNotOpened) {
    const std::string text = dir_.filePath("notes.wav").toStdString();
    ASSERT_TRUE(WriteBytes(text, std::vector<uint8_t>(4000, 'x')));
    const std::string empty = dir_.filePath("empty.mid").toStdString();
    ASSERT_TRUE(WriteBytes(empty, {}));
    std::vector<uint8_t> cut = MidiFileBytes();
    cut.resize(20); // the track chunk promises more than there is
    const std::string truncated = dir_.filePath("cut.mid").toStdString();
    ASSERT_TRUE(WriteBytes(truncated, cut));
    GstMediaPlayer player(Fast());
    for (const std::string& file : {text, empty, truncated, dir_.filePath("missing.avi").toStdString()}) {
        EXPECT_FALSE(player.Open(file)) << file;
        EXPECT_EQ(player.FileName(), "") << file;
        EXPECT_EQ(player.NaturalSize(), std::nullopt) << file;
        player.Play(Record()); // nothing open: nothing plays and nothing ends
    }
    RunFor(200);
    EXPECT_TRUE(ends_.empty());
}

// Every frame is copied and scaled whole: a clip whose pictures are larger than the
// exporter takes is not played either, but skipped like a file that is no media.
TEST(ClipLimits, SidesAndAreaAreBounded) {
    struct Case {
        int64_t width, height;
        bool allowed;
    };
    const Case cases[] = {
        {1, 1, true},
        {16384, 16, true},
        {16, 16384, true},
        {8192, 8192, true},
        {16384, 4096, true},
        {16385, 16, false},
        {16, 16385, false},
        {8193, 8192, false},
        {16384, 4097, false},
        {20000, 20000, false},
        {0, 16, false},
        {16, -1, false},
        {int64_t{1} << 40, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipSizeAllowed(c.width, c.height), c.allowed) << c.width << " x " << c.height;
    }
}

TEST_F(GstMediaPlayerTest, AClipLargerThanAClipMayBeIsNotOpened) {
    // Files of a few hundred bytes whose header claims giant pictures: the size is
    // refused as soon as it is known, before a frame of it is copied.
    const std::string giant = Make("giant.mkv", {MediaKind::ClaimingMkv, 0.2, 20000, 20000});
    const std::string wide = Make("wide.mkv", {MediaKind::ClaimingMkv, 0.2, 16400, 16});
    const std::string honest = Make("honest.mkv", {MediaKind::ClaimingMkv, 0.2, 16, 16, 25, 0x808080});
    GstMediaPlayer player(Fast());
    CountingSink sink;
    player.SetVideoSink(&sink);
    for (const std::string& file : {giant, wide}) {
        EXPECT_FALSE(player.Open(file)) << file;
        EXPECT_EQ(player.FileName(), "") << file;
        EXPECT_EQ(player.NaturalSize(), std::nullopt) << file;
        player.Play(Record()); // nothing open: nothing plays
    }
    RunFor(100);
    EXPECT_TRUE(ends_.empty());
    EXPECT_EQ(sink.frames, 0);

    // The same file with a header that tells the truth plays.
    ASSERT_TRUE(player.Open(honest));
    EXPECT_EQ(player.NaturalSize(), (VideoSize{16, 16}));
    player.Play(Record());
    ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 10000));
    EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::Finished});
    EXPECT_GT(sink.frames, 0);
}

TEST_F(GstMediaPlayerTest, AStopIsNeverAnEndEvenWithTheEndAlreadyOnItsWay) {
    const std::string a = Make("a.wav", {MediaKind::Wav, 0.1});
    const std::string b = Make("b.ogg", {MediaKind::Ogg, 0.1});
    GstMediaPlayer player(Fast());

    // Played to its end, but the end report still waits in the event queue.
    ASSERT_TRUE(player.Open(a));
    player.Play(Record());
    QThread::msleep(500);
    player.Close();
    RunFor(300);
    EXPECT_TRUE(ends_.empty()) << "closed after its end was posted";

    // The same, and another file opened and played at once: the old end must not pass
    // for the end of the one that plays now (this one plays in real time, for seconds).
    const std::string slow = Make("slow.wav", {MediaKind::Wav, 3.0});
    GstMediaPlayer realtime({"fakesink sync=true", true, 5000});
    ASSERT_TRUE(realtime.Open(a));
    realtime.Play([this](PlaybackEnd) { ends_.push_back(PlaybackEnd::Failed); }); // must never run
    QThread::msleep(500);
    ASSERT_TRUE(realtime.Open(slow));
    realtime.Play(Record());
    RunFor(600);
    EXPECT_TRUE(ends_.empty()) << "an end of the file closed before";
    realtime.Close();

    // A file played to its end after another one was closed with its end queued.
    ASSERT_TRUE(player.Open(a));
    player.Play([this](PlaybackEnd) { ends_.push_back(PlaybackEnd::Failed); }); // must never run
    QThread::msleep(500);
    ASSERT_TRUE(player.Open(b));
    player.Play(Record());
    ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 10000));
    RunFor(100);
    EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::Finished});

    // Opened again after its end, and not played: nothing more.
    ends_.clear();
    ASSERT_TRUE(player.Open(b));
    RunFor(200);
    EXPECT_TRUE(ends_.empty());
}

TEST_F(GstMediaPlayerTest, APausedMelodyHoldsItsPlaceAndEndsOnlyAfterItGoesOn) {
    // In real time: a second of melody, held for longer than it lasts.
    const std::string tune = Make("tune.wav", {MediaKind::Wav, 1.0});
    GstMediaPlayer player({"fakesink sync=true", true, 5000});
    ASSERT_TRUE(player.Open(tune));
    player.Play(Record());
    RunFor(200);
    player.SetPaused(true);
    RunFor(1500);
    EXPECT_TRUE(ends_.empty()) << "it ended while held";
    player.SetPaused(false);
    ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 10000));
    EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::Finished});
    // Holding what is not playing does nothing.
    player.SetPaused(true);
    player.SetPaused(false);
    RunFor(100);
    EXPECT_EQ(ends_.size(), 1u);
}

// A saver opens a melody or a clip every few seconds for hours: each closed file must
// take its whole pipeline with it (buses hold descriptors, so a kept pipeline shows).
TEST_F(GstMediaPlayerTest, AClosedFileLeavesNoPipelineBehind) {
    const std::string clip = Make("clip.avi", {MediaKind::Avi, 0.2, 32, 24, 25, 0x2040C0});
    const std::string tune = Make("tune.wav", {MediaKind::Wav, 0.1});
    auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    GstMediaPlayer player(Fast());
    auto playBoth = [&] {
        for (const std::string& file : {clip, tune}) {
            ends_.clear();
            ASSERT_TRUE(player.Open(file));
            player.Play(Record());
            ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 10000)) << file;
            player.Close();
        }
        ASSERT_TRUE(player.Open(clip)); // opened, never played
        player.Close();
        RunFor(50);
    };
    playBoth(); // GStreamer's own lasting threads and caches start on first use
    const auto before = openFiles();
    for (int round = 0; round < 4; ++round) {
        playBoth();
    }
    EXPECT_EQ(openFiles(), before);
}

TEST_F(GstMediaPlayerTest, AnErrorWhilePlayingEndsThePlaybackAsFailed) {
    // The sound output breaks down a few buffers in (as a device that goes away does).
    const std::string tune = Make("long.wav", {MediaKind::Wav, 2.0});
    GstMediaPlayer broken({"identity error-after=4 ! fakesink sync=false", false, 5000});
    ASSERT_TRUE(broken.Open(tune));
    broken.Play(Record());
    ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 10000));
    RunFor(100);
    EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::Failed});

    // One that refuses to start playing at all.
    ends_.clear();
    GstMediaPlayer refusing({"fakesink state-error=paused-to-playing", false, 5000});
    ASSERT_TRUE(refusing.Open(tune));
    refusing.Play(Record());
    ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 10000));
    RunFor(100);
    EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::Failed});
}

TEST_F(GstMediaPlayerTest, FramesGoToTheSinkSetAndNowhereWithoutOne) {
    const std::string clip = Make("clip.avi", {MediaKind::Avi, 0.4, 64, 48, 25, 0x2040C0});
    GstMediaPlayer player(Fast());
    CountingSink sink;
    ASSERT_TRUE(player.Open(clip));
    player.Play(Record());
    ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 10000));
    EXPECT_EQ(sink.frames, 0);
    EXPECT_EQ(player.FramesShown(), 0);

    ends_.clear();
    player.SetVideoSink(&sink);
    ASSERT_TRUE(player.Open(clip));
    player.Play(Record());
    ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 10000));
    RunFor(30);
    ASSERT_GT(sink.frames, 0);
    EXPECT_EQ(player.FramesShown(), sink.frames);
    const QRgb centre = sink.last.pixel(32, 24);
    EXPECT_NEAR(qRed(centre), 0x20, 12);
    EXPECT_NEAR(qGreen(centre), 0x40, 12);
    EXPECT_NEAR(qBlue(centre), 0xC0, 12);
}

} // namespace
} // namespace tessaviro::testing
