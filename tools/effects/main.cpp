// tessaviro-effects: lists, traces, renders and shows the transition effects, running
// them through the player's own engine.

#include "base/ParseNumber.h"
#include "base/Random.h"
#include "platform/XdgDirs.h"
#include "trans/Effects.h"
#include "trans/Playback.h"
#include "trans/TransitionEngine.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaviro {
namespace {

constexpr const char* Usage = R"(Usage: tessaviro-effects COMMAND [OPTIONS]

Runs the transition effects through the player's engine (frame time 0).

Commands:
  list
      One line per effect: number, a tab, its name (1 to 116).
  trace N --size WxH --step S [--seed K]
      Plays effect N on a W x H slide with step size S and prints every paint,
      one JSON object per line:
        {"frame": F, "op": "new"|"old"|"work", "src": [L,T,R,B], "dst": [L,T,R,B]}
      Paints of an empty rectangle are left out; the closing paint is the last line,
      with "frame": "final". N outside 0..116 plays a random effect (see --seed).
  render N --size WxH --step S [--old A] [--new B] --out DIR [--every K] [--seed K]
      The same run on two pictures (files, stretched to W x H; generated test
      pictures when omitted), writing the screen after every K-th frame (default 1)
      to DIR/frame-NNNN.png and the end result to DIR/final.png.
  sheet --size WxH --step S --out FILE.png [--seed K]
      One picture with a thumbnail of every effect at one third and two thirds of its
      run, each labelled with its number and name. W x H is one thumbnail's size; the
      random effects use seed 1 unless --seed says otherwise.

Options:
  -h, --help   Show this help.
)";

// Zero width or step means the option was not given; effect is filled only for trace and render,
// and an empty seed leaves the engine's own seeding alone.
struct Options {
    std::optional<int32_t> effect;
    int32_t width = 0;
    int32_t height = 0;
    int32_t step = 0;
    int32_t every = 1;
    std::optional<uint64_t> seed;
    QString oldPath;
    QString newPath;
    QString out;
};

// Usage errors exit with 2, the same status main uses when it gets no arguments; failures while
// writing output return 1.
int ExitWith(const std::string& message) {
    std::fprintf(stderr, "tessaviro-effects: %s\n(try --help)\n", message.c_str());
    return 2;
}

// Parses the options after the command; returns an error message or empty.
std::string ParseOptions(const std::vector<std::string>& args, bool wantsEffect, Options& o) {
    // For trace and render the effect number must come first; everything after it is read as pairs
    // of option and value.
    size_t i = 0;
    if (wantsEffect) {
        const auto n = args.empty() ? std::nullopt : ParseNumber<int32_t>(args[0]);
        if (!n) {
            return "expected an effect number";
        }
        o.effect = *n;
        i = 1;
    }
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Every option takes a value, so any option that is the last argument, known or not, is
        // reported as incomplete.
        if (i + 1 >= args.size()) {
            return "unknown or incomplete option '" + a + "'";
        }
        const std::string& v = args[++i];
        if (a == "--size") {
            // The engine holds four rasters of this size, the tool one or two more.
            const auto size = ParseSize(v, {1, 1}, {16384, 16384});
            // Each side may reach 16384, but the area may not exceed 8192 x 8192, so 16384x4096 is
            // accepted and 16384x8192 is not.
            if (!size || int64_t{size->Width} * size->Height > int64_t{8192} * 8192) {
                return "--size wants WxH, each 1 to 16384 and at most 8192 x 8192 pixels in all";
            }
            o.width = size->Width;
            o.height = size->Height;
        } else if (a == "--step") {
            const auto step = ParseNumber<int32_t>(v, 1, 100000);
            if (!step) {
                return "--step wants a number from 1 to 100000";
            }
            o.step = *step;
        } else if (a == "--every") {
            const auto every = ParseNumber<int32_t>(v, 1);
            if (!every) {
                return "--every wants a positive number";
            }
            o.every = *every;
        } else if (a == "--seed") {
            const auto seed = ParseNumber<uint64_t>(v);
            if (!seed) {
                return "--seed wants a non-negative number";
            }
            o.seed = *seed;
        } else if (a == "--old") {
            o.oldPath = QString::fromStdString(v);
        } else if (a == "--new") {
            o.newPath = QString::fromStdString(v);
        } else if (a == "--out") {
            o.out = QString::fromStdString(v);
        } else {
            return "unknown option '" + a + "'";
        }
    }
    // Height needs no check of its own: width is set only when ParseSize succeeded, and that also
    // set height.
    if (o.width == 0 || o.step == 0) {
        return "--size and --step are required";
    }
    return {};
}

Raster32 RasterFromImage(const QImage& image) {
    Raster32 raster;
    // Whatever the source format, the raster receives a copy converted to 32-bit ARGB.
    raster.Image() = image.convertToFormat(QImage::Format_ARGB32);
    return raster;
}

// Two test pictures that tell apart at a glance in any frame: a cool grid for the old
// slide, warm rings for the new one, each with its word.
Raster32 TestPicture(int32_t w, int32_t h, bool isNew) {
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Flat colours: they keep the generated sheet small and the pieces' edges sharp.
    p.fillRect(image.rect(), isNew ? QColor(236, 140, 50) : QColor(30, 60, 130));
    // Grid and ring spacing is an eighth of the shorter side, at least 8: a 320 x 240 picture gets
    // 30.
    const int step = std::max(8, std::min(w, h) / 8);
    if (isNew) {
        p.setPen(QPen(QColor(90, 20, 10), std::max(1, step / 6)));
        // Rings grow until the radius reaches the longer side, so that they also reach into the
        // corners.
        for (int r = step; r < std::max(w, h); r += step) {
            p.drawEllipse(QPoint(w / 2, h / 2), r, r);
        }
    } else {
        p.setPen(QPen(QColor(220, 230, 255), std::max(1, step / 10)));
        for (int x = step / 2; x < w; x += step) {
            p.drawLine(x, 0, x, h);
        }
        for (int y = step / 2; y < h; y += step) {
            p.drawLine(0, y, w, y);
        }
    }
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(std::max(8, h / 4));
    p.setFont(font);
    p.setPen(isNew ? QColor(255, 255, 230) : QColor(255, 255, 255));
    p.drawText(image.rect(), Qt::AlignCenter, isNew ? "NEW" : "OLD");
    p.end();
    return RasterFromImage(image);
}

std::optional<Raster32> LoadPicture(const QString& path, int32_t w, int32_t h, std::string& error) {
    QImageReader reader(path);
    reader.setAllocationLimit(512); // MB: a hostile file must not exhaust memory
    QImage image = reader.read();
    if (image.isNull()) {
        error = "cannot read " + path.toStdString() + ": " + reader.errorString().toStdString();
        return std::nullopt;
    }
    image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Passing through RGB32 makes every pixel opaque, so transparent parts of a file do not come
    // through into the frames.
    image = image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
    return RasterFromImage(image);
}

// A given seed makes the random effects and pieces repeat: the engine reseeds its
// source at every start, with this seed instead of the clock.
void ApplySeed(TransitionEngine& engine, const Options& o) {
    if (o.seed) {
        engine.Random().FixSeed(*o.seed);
    }
}

int List() {
    for (int32_t n = 1; n <= EffectCount; ++n) {
        const std::string_view name = EffectName(n);
        // The %.*s format is used because a string_view need not end with a null character.
        std::printf("%d\t%.*s\n", n, static_cast<int>(name.size()), name.data());
    }
    return 0;
}

int Trace(TransitionEngine& engine, const Options& o) {
    ApplySeed(engine, o);
    // Screen and slide are left blank, since only the paint records are printed.
    Raster32 screen(o.width, o.height);
    Raster32 slide(o.width, o.height);
    RasterSurface surface(screen);
    PlayTransition(engine, surface, slide, *o.effect, 0, o.step, [](const PaintRecord& paint) {
        const std::string line = TraceLine(paint);
        // Lines that TraceLine returns empty are skipped and not printed as blank lines.
        if (!line.empty()) {
            std::printf("%s\n", line.c_str());
        }
    });
    // The exit status is 1 when buffered output could not be written out.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

bool Save(const Raster32& raster, const QString& path) {
    if (!raster.Image().save(path, "PNG")) {
        std::fprintf(stderr, "tessaviro-effects: cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}

int Render(TransitionEngine& engine, const Options& o) {
    if (o.out.isEmpty()) {
        return ExitWith("render needs --out DIR");
    }
    std::string error;
    // Both loads write into the same error string, so when both fail the message comes from the
    // new picture.
    std::optional<Raster32> oldPicture = o.oldPath.isEmpty()
                                             ? TestPicture(o.width, o.height, false)
                                             : LoadPicture(o.oldPath, o.width, o.height, error);
    std::optional<Raster32> newPicture = o.newPath.isEmpty()
                                             ? TestPicture(o.width, o.height, true)
                                             : LoadPicture(o.newPath, o.width, o.height, error);
    if (!oldPicture || !newPicture) {
        return ExitWith(error);
    }
    if (!QDir().mkpath(o.out)) {
        return ExitWith("cannot create " + o.out.toStdString());
    }
    ApplySeed(engine, o);
    // The old picture itself serves as the screen, so the engine paints the transition over it in
    // place.
    Raster32& screen = *oldPicture;
    RasterSurface surface(screen);
    const QDir dir(o.out);
    int32_t lastFrame = 0;
    bool ok = true;
    // A paint of a new frame means the previous frame is complete on the screen.
    PlayTransition(engine, surface, *newPicture, *o.effect, 0, o.step, [&](const PaintRecord& paint) {
        // A frame is saved only once a paint of another frame arrives; the closing paint (frame 0)
        // triggers saving the last numbered frame. With every = 3 the saved frames are 3, 6, 9 and
        // so on.
        if (paint.Frame != lastFrame) {
            if (lastFrame > 0 && lastFrame % o.every == 0) {
                // Because of the trailing && ok, a failed save does not stop later saves, but it
                // still makes the exit status 1.
                ok = Save(screen, dir.filePath(QString::asprintf("frame-%04d.png", lastFrame))) && ok;
            }
            lastFrame = paint.Frame;
        }
    });
    // Written after PlayTransition returns, so it holds the screen after the closing paint.
    ok = Save(screen, dir.filePath("final.png")) && ok;
    return ok ? 0 : 1;
}

// The screen after frames third and 2 x third of an effect's run.
struct Thumbs {
    Raster32 first;
    Raster32 second;
    // The highest frame number seen in the first, recorded run.
    int32_t frames = 0;
};

Thumbs Snapshots(TransitionEngine& engine, int32_t effect, const Options& o, const Raster32& oldPicture,
                 const Raster32& newPicture) {
    Thumbs t;
    {
        Raster32 screen;
        screen.Image() = oldPicture.Image().copy();
        RasterSurface surface(screen);
        ApplySeed(engine, o);
        for (const PaintRecord& paint : RecordTransition(engine, surface, newPicture, effect, 0, o.step)) {
            t.frames = std::max(t.frames, paint.Frame);
        }
    }
    // For a 200-frame run this gives at1 = lround(66.7) = 67 and at2 = lround(133.3) = 133.
    const int32_t at1 = static_cast<int32_t>(std::lround(t.frames / 3.0));
    const int32_t at2 = static_cast<int32_t>(std::lround(t.frames * 2 / 3.0));
    Raster32 screen;
    screen.Image() = oldPicture.Image().copy();
    RasterSurface surface(screen);
    t.first.Image() = screen.Image().copy();
    t.second.Image() = screen.Image().copy();
    ApplySeed(engine, o); // the same seed again, so random effects repeat their first run
    // An index of 0 (for example at1 of a one-frame run) keeps the untouched old picture as the
    // snapshot.
    bool have1 = at1 == 0;
    bool have2 = at2 == 0;
    PlayTransition(engine, surface, newPicture, effect, 0, o.step, [&](const PaintRecord& paint) {
        // A snapshot is taken at the first paint after its frame, so it shows that frame complete;
        // frame 0 is the closing paint, so any snapshot still missing is taken just before it.
        const bool beyond1 = paint.Frame == 0 || paint.Frame > at1;
        const bool beyond2 = paint.Frame == 0 || paint.Frame > at2;
        if (!have1 && beyond1) {
            t.first.Image() = screen.Image().copy();
            have1 = true;
        }
        if (!have2 && beyond2) {
            t.second.Image() = screen.Image().copy();
            have2 = true;
        }
    });
    return t;
}

int Sheet(TransitionEngine& engine, const Options& options) {
    if (options.out.isEmpty()) {
        return ExitWith("sheet needs --out FILE.png");
    }
    // The same sheet every time: the random effects draw from a fixed seed unless given one.
    Options o = options;
    if (!o.seed) {
        o.seed = 1;
    }
    const int32_t tw = o.width;
    const int32_t th = o.height;
    const Raster32 oldPicture = TestPicture(tw, th, false);
    const Raster32 newPicture = TestPicture(tw, th, true);
    constexpr int columns = 4;
    constexpr int gap = 6;
    constexpr int labelHeight = 18;
    constexpr int titleHeight = 34;
    // A cell holds two thumbnails with a gap between them and a gap of margin on each side: for tw
    // = 160 this is 2 x 160 + 6 + 12 = 338.
    const int cellW = 2 * tw + gap + 2 * gap;
    const int cellH = th + labelHeight + gap;
    // Rounds up, so a last row that is only partly filled still gets its space.
    const int rows = (EffectCount + columns - 1) / columns;
    QImage sheet(columns * cellW + gap, titleHeight + rows * cellH + gap, QImage::Format_RGB32);
    sheet.fill(QColor(34, 36, 40));
    QPainter p(&sheet);
    QFont title("DejaVu Sans");
    title.setPixelSize(16);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(235, 235, 235));
    p.drawText(
        QRect(gap, 0, sheet.width() - 2 * gap, titleHeight), Qt::AlignVCenter,
        QString("Tessaviro transitions at one third and two thirds of their run (step %1)").arg(o.step));
    QFont label("DejaVu Sans");
    label.setPixelSize(11);
    p.setFont(label);
    for (int32_t n = 1; n <= EffectCount; ++n) {
        // Each effect is played twice inside Snapshots on the one shared engine, and reseeded
        // before each run.
        const Thumbs t = Snapshots(engine, n, o, oldPicture, newPicture);
        const int x = gap + ((n - 1) % columns) * cellW;
        const int y = titleHeight + ((n - 1) / columns) * cellH;
        p.drawImage(x, y, t.first.Image());
        p.drawImage(x + tw + gap, y, t.second.Image());
        const std::string_view name = EffectName(n);
        QString text =
            QString("%1  %2").arg(n).arg(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
        // Effects whose family has no routine are marked "not built yet" and labelled in grey.
        const bool built = FamilyFor(n).Routine != nullptr;
        if (!built) {
            text += "  (not built yet)";
        }
        p.setPen(built ? QColor(220, 220, 220) : QColor(150, 150, 150));
        // The label is cut with an ellipsis to the width of the two thumbnails and their gap.
        p.drawText(QRect(x, y + th, 2 * tw + gap, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, 2 * tw + gap));
    }
    p.end();
    if (!sheet.save(o.out, "PNG", 0)) { // 0: the strongest compression
        return ExitWith("cannot write " + o.out.toStdString());
    }
    return 0;
}

} // namespace
} // namespace tessaviro

int main(int argc, char** argv) {
    using namespace tessaviro;
    SetUpRuntimeDir(); // so that Qt finds one it accepts, and does not warn
    // The program name is left out, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // A help flag anywhere in the arguments wins over the command and any errors in them.
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
    }
    const std::string command = args[0];
    // Listing and tracing need only an event loop; pictures need fonts, so a GUI
    // application, drawn offscreen unless told otherwise.
    std::unique_ptr<QCoreApplication> app;
    if (command == "render" || command == "sheet") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    // Everything after the command; list must get nothing here.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "list") {
        return rest.empty() ? List() : ExitWith("list takes no arguments");
    }
    Options o;
    // Only trace and render take an effect number; sheet goes through every effect itself.
    const bool wantsEffect = command == "trace" || command == "render";
    if (!wantsEffect && command != "sheet") {
        return ExitWith("unknown command '" + command + "'");
    }
    if (const std::string error = ParseOptions(rest, wantsEffect, o); !error.empty()) {
        return ExitWith(error);
    }
    // One engine for the whole run; Sheet reuses it for every effect it draws.
    TransitionEngine engine;
    if (command == "trace") {
        return Trace(engine, o);
    }
    if (command == "render") {
        return Render(engine, o);
    }
    return Sheet(engine, o);
}
