// tessaviro-export as people use it: the files it writes (read back with GStreamer's
// discoverer and decoders), its agreement with the effects tool, its statuses, and
// Ctrl-C.

#include "media/fixtures/MediaFixtures.h"
#include "package/fixtures/SaverFixtures.h"
#include "support/ExportFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

using namespace exporttest;
using testing::BasicContent;
using testing::StretchedPicture;
using testing::WriteSaver;

class ExportTool : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(dir_.isValid());
        env_ = ToolEnvironment(dir_.filePath("home"));
        QDir().mkpath(dir_.filePath("out"));
    }
    std::string Path(const QString& name) const { return dir_.filePath(name).toStdString(); }
    QString Out(const QString& name) const { return dir_.filePath("out/" + name); }
    // What the output folder holds: nothing half-written may stay there.
    QStringList OutFiles() const {
        return QDir(dir_.filePath("out")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Three slides of a second with crossfades, and a melody of two seconds.
    std::string ThreeSlidesWithMelody(bool mute) {
        const std::string wav = Path("tune.wav");
        const std::string made = testing::MakeMediaFile(wav, {testing::MediaKind::Wav, 2.0});
        EXPECT_EQ(made, "");
        PackageContent c =
            BasicContent({StretchedPicture(Pattern(320, 180, 0)), StretchedPicture(Pattern(320, 180, 1)),
                          StretchedPicture(Pattern(320, 180, 2))},
                         {115}, 1);
        c.header.Mute = mute;
        c.melodies.push_back(MelodyFrom(wav, ".WAV"));
        const std::string saver = Path(mute ? "mute.scr" : "three.scr");
        EXPECT_TRUE(WriteSaver(c, saver));
        return saver;
    }

    QTemporaryDir dir_;
    QProcessEnvironment env_;
};

TEST_F(ExportTool, AThreeSlideSaverWithAMelodyExportsToWebmAndMp4) {
    const std::string saver = ThreeSlidesWithMelody(false);
    struct Case {
        const char* name;
        QStringList extra;
        const char* video;
        const char* audio;
        double seconds; // 0: one showing, longer than its three seconds of slides
    };
    const Case cases[] = {
        {"film.webm", {}, "video/x-vp9", "audio/x-opus", 0},
        {"film.mp4", {"--duration", "2.5"}, "video/x-h264", "audio/mpeg", 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunExport(
            QStringList{QString::fromStdString(saver), "-o", Out(c.name), "--size", "320x180"} + c.extra,
            env_);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const Discovered d = Discover(Out(c.name).toStdString());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.videoStreams, 1);
        EXPECT_EQ(d.audioStreams, 1);
        EXPECT_NE(d.videoCaps.find(c.video), std::string::npos) << d.videoCaps;
        EXPECT_NE(d.audioCaps.find(c.audio), std::string::npos) << d.audioCaps;
        EXPECT_EQ(d.width, 320);
        EXPECT_EQ(d.height, 180);
        const std::vector<QImage> frames = DecodeFrames(Out(c.name).toStdString());
        if (c.seconds > 0) {
            EXPECT_NEAR(d.seconds, c.seconds, 0.05);
            EXPECT_EQ(frames.size(), static_cast<size_t>(c.seconds * 30));
        } else {
            // Three seconds of slides and two crossfades, every frame there.
            EXPECT_GT(d.seconds, 3.2);
            EXPECT_LT(d.seconds, 5.0);
            EXPECT_NEAR(static_cast<double>(frames.size()), d.seconds * 30, 1.0);
        }
        ASSERT_FALSE(frames.empty());
        // The first slide stands at the start, the third at the end.
        EXPECT_LT(MeanDifference(frames.front(), Pattern(320, 180, 0)), 8);
        if (c.seconds == 0) {
            EXPECT_LT(MeanDifference(frames.back(), Pattern(320, 180, 2)), 8);
        }
    }
    EXPECT_EQ(OutFiles(), (QStringList{"film.mp4", "film.webm"}));
}

TEST_F(ExportTool, AMutedSaverGivesAVideoWithoutSound) {
    const std::string saver = ThreeSlidesWithMelody(true);
    const ToolRun run = RunExport(
        {QString::fromStdString(saver), "-o", Out("mute.webm"), "--size", "160x90", "--slides", "1"}, env_);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Discovered d = Discover(Out("mute.webm").toStdString());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.videoStreams, 1);
    EXPECT_EQ(d.audioStreams, 0);
    EXPECT_NEAR(d.seconds, 1.0, 0.05);
}

TEST_F(ExportTool, ATransitionFrameIsTheEffectsToolsFrame) {
    // Two pictures as large as the film, stretched (so one to one), no captions: the
    // composed slides are the pictures themselves, as the effects tool takes them.
    const QImage first = Pattern(320, 180, 0);
    const QImage second = Pattern(320, 180, 1);
    ASSERT_TRUE(first.save(dir_.filePath("old.png")) && second.save(dir_.filePath("new.png")));
    constexpr int Effect = 9;
    PackageContent c = BasicContent({StretchedPicture(first), StretchedPicture(second)}, {Effect}, 1);
    const std::string saver = Path("door.scr");
    ASSERT_TRUE(WriteSaver(c, saver));
    const ToolRun run = RunExport(
        {QString::fromStdString(saver), "-o", Out("door.mp4"), "--size", "320x180", "--fps", "30"}, env_);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // The saver's step size for a 320-pixel screen at EffectSpeed 5.
    QProcess effects;
    effects.start(ToolPath("effects", "tessaviro-effects"),
                  {"render", QString::number(Effect), "--size", "320x180", "--step", "64", "--old",
                   dir_.filePath("old.png"), "--new", dir_.filePath("new.png"), "--out",
                   dir_.filePath("frames")});
    ASSERT_TRUE(effects.waitForFinished(60000));
    ASSERT_EQ(effects.exitCode(), 0);
    const int engineFrames =
        static_cast<int>(QDir(dir_.filePath("frames")).entryList({"frame-*.png"}).size());
    ASSERT_GT(engineFrames, 20);

    // The transition starts after the first slide's second; engine frame k shows from
    // 1000 + 9 (k - 1) ms for 9 ms. Output frame n shows the film at n * 1000 / 30 ms.
    const std::vector<QImage> frames = DecodeFrames(Out("door.mp4").toStdString());
    const int n = 30 + (engineFrames * 9 / 2) * 30 / 1000;
    const int k = (n * 1000 - 30 * 1000) / (30 * 9) + 1;
    ASSERT_LT(static_cast<size_t>(n), frames.size());
    ASSERT_LT(k, engineFrames);
    const QImage engine(dir_.filePath(QString::asprintf("frames/frame-%04d.png", k)));
    ASSERT_FALSE(engine.isNull());
    const double same = MeanDifference(frames[static_cast<size_t>(n)], engine);
    // The encoder's loss on this picture, measured on the first slide while it stands.
    const double loss = MeanDifference(frames.front(), first);
    EXPECT_LT(same, loss + 2.0) << "output frame " << n << " against engine frame " << k << "; still loss "
                                << loss;
    // Neither slide, nor a neighbouring frame of the engine, comes as close.
    for (const QImage& other :
         {first, second, QImage(dir_.filePath(QString::asprintf("frames/frame-%04d.png", k - 2))),
          QImage(dir_.filePath(QString::asprintf("frames/frame-%04d.png", k + 2)))}) {
        EXPECT_GT(MeanDifference(frames[static_cast<size_t>(n)], other), same + 4.0);
    }
}

TEST_F(ExportTool, UsageErrorsSayOneLineAndLeaveNothingBehind) {
    const std::string saver = ThreeSlidesWithMelody(true);
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("folder.webm")));
    QFile damaged(dir_.filePath("damaged.scr"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, '\x5a'));
    damaged.close();
    QProcessEnvironment noPlugins = env_;
    // A GStreamer without its plugins: no encoders at all.
    noPlugins.insert("GST_PLUGIN_SYSTEM_PATH_1_0", dir_.filePath("none"));
    noPlugins.insert("GST_PLUGIN_PATH_1_0", dir_.filePath("none"));
    noPlugins.insert("GST_REGISTRY_1_0", dir_.filePath("registry.bin"));
    const QString s = QString::fromStdString(saver);
    struct Case {
        QStringList args;
        int status;
        const char* says;
        bool plugins = true;
    };
    const Case cases[] = {
        {{s, "-o", Out("x.avi")}, 2, "container"},
        {{s, "-o", Out("x.webm"), "--size", "321x180"}, 2, "--size"},
        {{s, "-o", Out("x.webm"), "--fps", "many"}, 2, "--fps"},
        {{s}, 2, "-o OUT"},
        {{s, "-o", dir_.filePath("folder.webm")}, 2, "folder"},
        {{dir_.filePath("missing.scr"), "-o", Out("x.webm")}, 1, "missing.scr"},
        {{dir_.filePath("damaged.scr"), "-o", Out("x.webm")}, 1, "damaged.scr"},
        {{s, "-o", Out("x.mp4"), "--size", "64x36"}, 1, "missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun run = RunExport(c.args, c.plugins ? env_ : noPlugins);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("tessaviro-export: ")) << run.err.toStdString();
        EXPECT_TRUE(OutFiles().isEmpty()) << OutFiles().join(' ').toStdString();
    }
    const ToolRun help = RunExport({"--help"}, env_);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: tessaviro-export FILE -o OUT"));
}

TEST_F(ExportTool, CtrlCLeavesNothingBehind) {
    const std::string saver = ThreeSlidesWithMelody(false);
    QProcess tool;
    tool.setProcessEnvironment(env_);
    // An hour of film: far more than the test waits for.
    tool.start(ToolPath("export", "tessaviro-export"), {QString::fromStdString(saver), "-o", Out("long.webm"),
                                                        "--size", "320x180", "--duration", "3600"});
    ASSERT_TRUE(tool.waitForStarted());
    // Interrupt once the file is being written.
    QElapsedTimer waited;
    waited.start();
    while (OutFiles().isEmpty() && waited.elapsed() < 30000) {
        QThread::msleep(20);
    }
    ASSERT_FALSE(OutFiles().isEmpty()) << "the export did not start writing";
    QThread::msleep(300);
    ASSERT_EQ(tool.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(tool.processId()), SIGINT);
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 130);
    EXPECT_TRUE(OutFiles().isEmpty()) << OutFiles().join(' ').toStdString();
}

} // namespace
} // namespace tessaviro
