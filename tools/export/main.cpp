// tessaviro-export: renders a saver offline, as the main saver would show it, into an
// ordinary video file (MP4 or WebM) with its melodies as the sound track.

#include "Film.h"
#include "GstExport.h"
#include "OfflineShow.h"
#include "package/Cp1252.h"
#include "platform/XdgDirs.h"
#include "settings/QtSettingsStore.h"
#include "slideshow/Saver.h"
#include "slideshow/SlideComposer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace tessaviro {
namespace {

constexpr const char* Usage = R"(Usage: tessaviro-export FILE -o OUT [OPTIONS]

Renders the saver FILE (a saver program, or a package file) as the saver would show
it, into the video file OUT: the background, every slide with its caption and mask,
each held for its time, the transitions frame by frame, the video slides' clips, and
the melodies as the sound track, in the order the saver's rules give. The rendering
runs on a virtual clock, faster than real time; a transition frame lasts 9 ms of film.
Flash slides are left out (a note on stderr says so).

The container comes from OUT's extension: .mp4 (H.264 and AAC) or .webm (VP9 and
Opus). The file appears complete or not at all. The encoders' settings, chosen for
still pictures and smooth transitions at several times real time:
  H.264  x264's "veryfast" preset at constant quality 21 (or OpenH264's defaults),
         AAC at 192 kbit/s
  VP9    real-time mode at speed 8, constrained quality 16 with at most 0.1 bit a
         pixel and frame, 2 threads (VP8 the same where VP9 is missing), Opus at
         128 kbit/s
  both   a key frame every 2 seconds, 4:2:0 colour

Options:
  -o, --output OUT     The video file to write (.mp4, .m4v or .webm).
  --size WxH           The picture size, even numbers (default 1920x1080).
  --fps N              Frames a second, 1 to 120 (default 30).
  --seed N             The seed of the saver's random choices (default 1): the same
                       seed gives the same film.
  --duration SECONDS   At most this long.
  --slides N           At most N slides, each with its whole display time.
                       Without --duration and --slides: one showing of as many
                       slides as the saver holds. With both, the shorter wins.
  -h, --help           Show this help.

The user's settings of the saver (its display order, effects, melodies, Mute...) are
used as the saver uses them. Progress goes to stderr.

Exit status: 0 written, 1 the saver cannot be read or the video cannot be written
(a missing encoder, say), 2 bad usage, 130 interrupted (nothing is left behind).
)";

std::atomic<bool> Interrupted{false};

extern "C" void OnSignal(int) {
    Interrupted = true;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "tessaviro-export: %s\n(try --help)\n", message.c_str());
    return 2;
}

int Failure(const std::string& message) {
    std::fprintf(stderr, "tessaviro-export: %s\n", message.c_str());
    return 1;
}

std::string Clock(double seconds) {
    const long s = static_cast<long>(std::max(seconds, 0.0) + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

// Progress on stderr: a bar with the time left on a terminal, a line every tenth
// otherwise (logs, pipes).
class Progress {
public:
    explicit Progress(const FilmLimits& limits) : limits_(limits), terminal_(isatty(STDERR_FILENO) == 1) {}

    void Update(int32_t slides, int64_t filmMs) {
        const double f = limits_.Fraction(slides, filmMs);
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        if (terminal_) {
            if (now - shown_ < std::chrono::milliseconds(200)) {
                return;
            }
            shown_ = now;
            constexpr int Width = 30;
            const int filled = static_cast<int>(f * Width);
            const std::string left = f > 0.01 ? Clock(elapsed * (1 - f) / f) + " left" : "";
            std::fprintf(stderr, "\r%3d%% [%s%s] %s film %s  ", static_cast<int>(f * 100),
                         std::string(static_cast<size_t>(filled), '#').c_str(),
                         std::string(static_cast<size_t>(Width - filled), '-').c_str(),
                         Clock(filmMs / 1000.0).c_str(), left.c_str());
            drawn_ = true;
        } else {
            const int tenth = static_cast<int>(f * 10);
            if (tenth > lastTenth_ && tenth < 10) {
                lastTenth_ = tenth;
                std::fprintf(stderr, "tessaviro-export: %d%% (%s of film in %.1f s)\n", tenth * 10,
                             Clock(filmMs / 1000.0).c_str(), elapsed);
            }
        }
    }
    // Ends the bar's line.
    void Done() {
        if (drawn_) {
            std::fputc('\n', stderr);
            drawn_ = false;
        }
    }
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    FilmLimits limits_;
    bool terminal_;
    bool drawn_ = false;
    int lastTenth_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
};

// Takes the show's pictures to the encoder at the output's frame rate, with the sound
// up to the same moment.
class EncodingSink final : public FilmSink {
public:
    EncodingSink(Encoder& encoder, int32_t fps, AudioTrack* track, Progress& progress,
                 const OfflineShow& show)
        : encoder_(encoder), frames_(fps), track_(track), progress_(progress), show_(show) {}

    bool ShowUntil(const Raster32& screen, int64_t filmMs) override {
        if (Interrupted || failed_) {
            return false;
        }
        const int64_t last = frames_.FramesBefore(filmMs);
        if (last <= written_) {
            return SoundTo(filmMs);
        }
        if (!encoder_.SetPicture(screen)) {
            return Failed();
        }
        // Pictures and sound go in side by side, a moment of each at a time: the muxer
        // waits for both, and a long hold pushed in one piece would fill its queues.
        const int64_t step = std::max<int64_t>(frames_.Fps() / 10, 1);
        while (written_ < last) {
            const int64_t upTo = std::min(last, written_ + step);
            if (!SoundTo(std::min(filmMs, frames_.FrameTimeNs(upTo) / 1000000)) ||
                !encoder_.PushFrames(written_, upTo)) {
                return Failed();
            }
            written_ = upTo;
            if (Interrupted) {
                return false;
            }
        }
        if (!SoundTo(filmMs)) {
            return Failed();
        }
        progress_.Update(show_.SlidesShown(), filmMs);
        return !Interrupted;
    }
    // The film has settled what sounds up to filmMs before it shows the moment.
    bool SoundTo(int64_t filmMs) { return !track_ || track_->FillTo(filmMs) || Failed(); }
    int64_t Frames() const { return written_; }
    bool HasFailed() const { return failed_; }

private:
    bool Failed() {
        failed_ = true;
        return false;
    }
    Encoder& encoder_;
    FrameResampler frames_;
    AudioTrack* track_;
    Progress& progress_;
    const OfflineShow& show_;
    int64_t written_ = 0;
    bool failed_ = false;
};

// The output's temporary name, beside it (so the final rename stays on one file
// system), removed unless kept.
class PartFile {
public:
    explicit PartFile(const QString& output) {
        const QFileInfo info(output);
        file_.setFileTemplate(info.absoluteDir().filePath("." + info.fileName() + ".XXXXXX.part"));
        file_.setAutoRemove(true);
    }
    bool Create() {
        if (!file_.open()) {
            return false;
        }
        file_.close();
        return true;
    }
    QString Path() const { return file_.fileName(); }
    QString Error() const { return file_.errorString(); }
    // Puts the finished file in place of the output.
    bool Commit(const QString& output) {
        if (std::rename(QFile::encodeName(Path()).constData(), QFile::encodeName(output).constData()) != 0) {
            return false;
        }
        file_.setAutoRemove(false);
        return true;
    }

private:
    QTemporaryFile file_;
};

// Whether the film has a sound track: Mute leaves the melodies out, but a clip's own
// sound still plays, as in the saver.
bool HasSound(const Saver& saver) {
    const Package& package = saver.Data;
    const bool hasClips = std::any_of(package.slides.begin(), package.slides.end(),
                                      [](const ItemRecord& item) { return IsVideoFile(item.Ext); });
    const bool melodies = !saver.Settings.Mute && std::min<size_t>(std::max(package.header.MelodyCount, 0),
                                                                   package.melodies.size()) > 0;
    return melodies || hasClips;
}

// One showing is every slide once, but the Flash slides, which are left out.
int32_t ShownInOneShowing(const Package& package) {
    const int32_t shown =
        std::min<int32_t>(package.header.SlideCount, static_cast<int32_t>(package.slides.size()));
    const int32_t flash = static_cast<int32_t>(
        std::count_if(package.slides.begin(), package.slides.begin() + std::max(shown, 0),
                      [](const ItemRecord& item) { return IsFlashFile(item.Ext); }));
    return shown - flash;
}

int Export(const ExportOptions& o) {
    std::string gstError;
    if (!StartGStreamer(gstError)) {
        return Failure("GStreamer cannot start: " + gstError);
    }
    const QString output = QString::fromStdString(o.output);
    if (QFileInfo(output).isDir()) {
        return UsageError("'" + o.output + "' is a folder: give a file name");
    }
    // The package with every table, and the user's settings for it.
    QtSettingsStore store;
    Result<Saver> saver = OpenSaver(o.package, store);
    if (!saver) {
        return Failure(saver.error().Text());
    }
    const bool sound = HasSound(*saver);
    const FilmLimits limits = FilmLimits::From(o, std::max(ShownInOneShowing(saver->Data), 1));

    Result<std::string> temp = TempDir();
    if (!temp) {
        return Failure(temp.error().Text());
    }
    QTemporaryDir work(QString::fromStdString(*temp) + "export-XXXXXX");
    if (!work.isValid()) {
        return Failure("cannot make a working folder in " + *temp);
    }
    // The files the show extracts go into a folder of this export alone: a saver
    // that starts meanwhile (the screen saver on this very desktop) extracts to the
    // same names in the user's own folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.path()));
    if (Result<std::string> own = TempDir(); !own) {
        return Failure(own.error().Text());
    }

    GstClipDecoder clips;
    OfflineShow show(
        std::move(*saver), o.width, o.height, o.seed, &clips,
        {work.path().toStdString(), [](const std::string& file) { return PcmReader::Duration(file); }});
    if (Status prepared = show.Prepare(); !prepared) {
        return Failure(o.package + ": " + prepared.error().Text());
    }

    PartFile part(output);
    if (!part.Create()) {
        return Failure("cannot write beside " + o.output + ": " + part.Error().toStdString());
    }
    EncoderSettings es;
    es.container = *ContainerFor(o.output);
    es.width = o.width;
    es.height = o.height;
    es.fps = o.fps;
    es.audio = sound;
    es.path = QFile::encodeName(part.Path()).toStdString();
    Result<std::unique_ptr<Encoder>> encoder = Encoder::Create(es);
    if (!encoder) {
        return Failure(encoder.error().Text());
    }

    // The sound track is made from what the show's own playlist played in the film.
    std::unique_ptr<AudioTrack> track;
    if (sound) {
        track = std::make_unique<AudioTrack>(**encoder, show.Sound());
    }

    Progress progress(limits);
    show.Note = [&progress](const std::string& text) {
        progress.Done(); // a note gets a line of its own, under the bar
        std::fprintf(stderr, "tessaviro-export: %s\n", text.c_str());
    };
    EncodingSink sink(**encoder, o.fps, track.get(), progress, show);
    const Status ran = show.Run(limits, sink);
    if (ran && !Interrupted && !sink.HasFailed()) {
        sink.SoundTo(show.EndMs());
    }
    progress.Done();
    if (Interrupted) {
        (*encoder)->Abort();
        std::fprintf(stderr, "tessaviro-export: interrupted, nothing written\n");
        return 130;
    }
    if (!ran) {
        (*encoder)->Abort();
        return Failure(o.package + ": " + ran.error().Text());
    }
    if (sink.HasFailed() || sink.Frames() == 0) {
        const std::optional<std::string> error = (*encoder)->Error();
        (*encoder)->Abort();
        return Failure("the encoder failed" +
                       (error ? ": " + *error : std::string(": no picture was written")));
    }
    const Status finished = (*encoder)->Finish(Interrupted);
    if (Interrupted) {
        std::fprintf(stderr, "tessaviro-export: interrupted, nothing written\n");
        return 130;
    }
    if (!finished) {
        return Failure(finished.error().Text());
    }
    if (!part.Commit(output)) {
        return Failure("cannot put the video in place as " + o.output);
    }
    std::fprintf(stderr, "tessaviro-export: wrote %s: %s, %lld frames of %dx%d at %d fps%s, in %.1f s\n",
                 o.output.c_str(), Clock(static_cast<double>(sink.Frames()) / o.fps).c_str(),
                 static_cast<long long>(sink.Frames()), o.width, o.height, o.fps, sound ? " with sound" : "",
                 progress.Elapsed());
    return 0;
}

} // namespace
} // namespace tessaviro

int main(int argc, char** argv) {
    using namespace tessaviro;
    SetUpRuntimeDir(); // so that Qt finds one it accepts, and does not warn
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedOptions parsed = ParseExportOptions(args);
    if (parsed.options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        return UsageError(parsed.error);
    }
    // Ctrl-C and a polite kill end the export at the next frame; the file is removed.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Captions need fonts: a GUI application, drawn offscreen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    return Export(parsed.options);
}
