// Pictures on a 1920 x 1080 slide: a 6000 x 4000 JPEG shown for the first time
// (read from the package + decode + compose), again from the cache, and after it was
// prepared ahead; every gradient style; the memory of 50 and of 300 shown photos of
// 24 MP and of 150 of 3840 x 2160 against the cache's budget; and libjpeg-turbo's own
// djpeg on the same file.
//
//   pictures_bench [--benchmark_filter=...]
// The photos are generated once into $TMPDIR (or /tmp) as tessaviro-bench-WxH.jpg.

#include "base/Random.h"
#include "draw/Gradient.h"
#include "draw/decode/Decode.h"
#include "package/PackageWriter.h"
#include "slideshow/SlideComposer.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>

namespace tessaviro {
namespace {

constexpr int32_t SW = 1920;
constexpr int32_t SH = 1080;
constexpr int PhotoW = 6000;
constexpr int PhotoH = 4000;

QString TempRoot() {
    const QByteArray tmp = qgetenv("TMPDIR");
    return tmp.isEmpty() ? QStringLiteral("/tmp") : QString::fromLocal8Bit(tmp);
}

// A photo-like picture of w x h: smooth shapes and fine grain, so the JPEG carries a
// realistic amount of detail (about 2.5 bits per pixel at quality 90).
std::string PhotoPath(int w = PhotoW, int h = PhotoH) {
    const QString file = TempRoot() + QStringLiteral("/tessaviro-bench-%1x%2.jpg").arg(w).arg(h);
    if (!QFile::exists(file)) {
        QImage image(w, h, QImage::Format_RGB32);
        uint32_t noise = 12345;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int grain = static_cast<int>(noise >> 28) - 8;
                const int r = static_cast<int>(128 + 100 * std::sin(x / 310.0) * std::cos(y / 170.0)) + grain;
                const int g = static_cast<int>(128 + 90 * std::sin((x + y) / 240.0)) + grain;
                const int b = static_cast<int>(255.0 * y / h) - grain;
                row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
            }
        }
        QImageWriter writer(file, "jpg");
        writer.setQuality(90);
        writer.write(image);
    }
    return file.toStdString();
}

std::vector<uint8_t> PhotoBytes(int w, int h) {
    QFile file(QString::fromStdString(PhotoPath(w, h)));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

// A saver with `count` slides of the photo (each decoded on its own), sizing mode 0.
// With shared set, the photo is stored once and every slide's record points at it, so
// a show of hundreds of photos does not need gigabytes of package.
struct Saver {
    QTemporaryDir dir;
    Package package;

    explicit Saver(int count, bool shared = false, int photoW = PhotoW, int photoH = PhotoH) {
        setenv("XDG_RUNTIME_DIR", dir.path().toUtf8().constData(), 1);
        PackageContent content;
        content.header.StartColor = 0x00402010;
        content.header.EndColor = 0x00F0C080;
        const std::vector<uint8_t> photo = PhotoBytes(photoW, photoH);
        for (int i = 0; i < count; ++i) {
            PackageItem item;
            item.record.Ext = ".jpg";
            item.record.SizingMode = 0;
            if (!shared || i == 0) {
                item.data = photo;
            }
            content.slides.push_back(std::move(item));
        }
        const std::string path = dir.filePath("saver.bin").toStdString();
        if (!WritePackage(content, path).ok()) {
            std::abort();
        }
        package = std::move(ReadPackage(path).value());
        if (shared) {
            // The first slide's place is known now: point every other record at it.
            for (size_t i = 1; i < content.slides.size(); ++i) {
                content.slides[i].Start = package.slides[0].Start;
                content.slides[i].Size = package.slides[0].Size;
            }
            if (!WritePackage(content, path).ok()) {
                std::abort();
            }
            package = std::move(ReadPackage(path).value());
        }
    }
};

void BM_DecodeJpegForScreen(benchmark::State& state) {
    QFile file(QString::fromStdString(PhotoPath()));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    DecodeRequest request;
    request.WantWidth = 1620; // mode 0 of 6000 x 4000 on 1920 x 1080
    request.WantHeight = 1080;
    for (auto _ : state) {
        Result<DecodedPicture> result = DecodeJpeg(bytes, request);
        if (!result) {
            state.SkipWithError(result.error().Text().c_str());
            break;
        }
        benchmark::DoNotOptimize(result->Picture.Pixels.Row(0));
    }
    state.counters["scale_of_8"] = JpegScaleFor(PhotoW, PhotoH, 1620, 1080);
}
BENCHMARK(BM_DecodeJpegForScreen)->Unit(benchmark::kMillisecond);

void BM_DecodeJpegFull(benchmark::State& state) {
    QFile file(QString::fromStdString(PhotoPath()));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        Result<DecodedPicture> result = DecodeJpeg(bytes, {});
        if (!result) {
            state.SkipWithError(result.error().Text().c_str());
            break;
        }
        benchmark::DoNotOptimize(result->Picture.Pixels.Row(0));
    }
}
BENCHMARK(BM_DecodeJpegFull)->Unit(benchmark::kMillisecond);

// djpeg on the same file, at the scale the player decodes at, at 1/2 and at full size.
void BM_Djpeg(benchmark::State& state) {
    const std::string scale = state.range(0) == 8 ? "" : " -scale " + std::to_string(state.range(0)) + "/8";
    const std::string command = "djpeg -dct int" + scale + " -outfile /dev/null " + PhotoPath();
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("djpeg failed (libjpeg-turbo-progs installed?)");
            break;
        }
    }
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    // The CPU time of djpeg itself, beside the CPU column of the player's rows.
    state.counters["djpeg_cpu_ms"] =
        (ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime)) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_Djpeg)->Arg(3)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_FirstShowing(benchmark::State& state) {
    RandomSource random;
    Saver saver(1);
    for (auto _ : state) {
        state.PauseTiming();
        auto composer = std::make_unique<SlideComposer>(saver.package, SW, SH, random);
        composer->Background.Paint(saver.package.header, SW, SH);
        state.ResumeTiming();
        ComposedSlide slide = composer->LoadImage(0, false);
        benchmark::DoNotOptimize(slide.Slide.Row(0));
    }
}
BENCHMARK(BM_FirstShowing)->Unit(benchmark::kMillisecond);

void BM_CachedShowing(benchmark::State& state) {
    RandomSource random;
    Saver saver(1);
    SlideComposer composer(saver.package, SW, SH, random);
    composer.Background.Paint(saver.package.header, SW, SH);
    (void)composer.LoadImage(0, false);
    for (auto _ : state) {
        ComposedSlide slide = composer.LoadImage(0, false);
        benchmark::DoNotOptimize(slide.Slide.Row(0));
    }
    state.counters["decodes"] = composer.Decodes;
}
BENCHMARK(BM_CachedShowing)->Unit(benchmark::kMillisecond);

// The slide change when the next picture was prepared while the current one showed:
// the cache hit, the background and the composition.
void BM_PreparedShowing(benchmark::State& state) {
    RandomSource random;
    Saver saver(2);
    SlideComposer composer(saver.package, SW, SH, random);
    composer.Background.Paint(saver.package.header, SW, SH);
    (void)composer.LoadImage(0, false);
    for (auto _ : state) {
        state.PauseTiming();
        composer.Cache[1].Release();
        composer.PrepareSlide(1);
        composer.FinishPreparing();
        state.ResumeTiming();
        ComposedSlide slide = composer.LoadImage(1, false);
        benchmark::DoNotOptimize(slide.Slide.Row(0));
    }
    state.counters["prepared"] = composer.Prepared;
}
BENCHMARK(BM_PreparedShowing)->Unit(benchmark::kMillisecond);

// The reduction of a DCT-scaled photo (3/8 of 6000 x 4000) to the size mode 0 draws it at.
void BM_ReduceToScreen(benchmark::State& state) {
    QImage image(2250, 1500, QImage::Format_RGB32);
    image.fill(0xFF336699u);
    for (auto _ : state) {
        QImage reduced = image.scaled(1620, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(reduced.constBits());
    }
}
BENCHMARK(BM_ReduceToScreen)->Unit(benchmark::kMillisecond);

void BM_Gradient(benchmark::State& state) {
    const auto style = static_cast<int32_t>(state.range(0));
    Raster32 target(SW, SH);
    RasterSurface surface(target);
    for (auto _ : state) {
        DrawGradient(surface, style, 0x00402010, 0x00F0C080, {0, 0, SW, SH});
        benchmark::DoNotOptimize(target.Row(0));
    }
}
BENCHMARK(BM_Gradient)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(10)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond);

// The process's resident memory high-water mark in MB (Linux: VmHWM).
double PeakResidentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

// Forgets the high-water mark, so the figure covers the showing and not the making
// of the 50-photo fixture (Linux: writing 5 to clear_refs).
void ResetPeakResident() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Shows 50 photos once each and reports the process's peak memory and the cache's size.
void BM_FiftyPhotos(benchmark::State& state) {
    RandomSource random;
    Saver saver(50);
    ResetPeakResident();
    state.counters["rss_before_MB"] = PeakResidentMb();
    for (auto _ : state) {
        SlideComposer composer(saver.package, SW, SH, random);
        composer.Background.Paint(saver.package.header, SW, SH);
        for (int32_t i = 0; i < 50; ++i) {
            ComposedSlide slide = composer.LoadImage(i, false);
            benchmark::DoNotOptimize(slide.Slide.Row(0));
        }
        state.counters["peak_rss_MB"] = PeakResidentMb();
        state.counters["cache_MB"] = static_cast<double>(composer.Cache.Bytes()) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_FiftyPhotos)->Iterations(1)->Unit(benchmark::kMillisecond);

// Shows count photos once each as the saver does, the next one prepared while the
// current one shows, and reports the process's peak memory against the cache's budget.
// unlimited lifts the budget: every slide stays, as it used to.
void ShowManyPhotos(benchmark::State& state, int32_t count, int photoW, int photoH, bool unlimited) {
    RandomSource random;
    Saver saver(count, true, photoW, photoH);
    ResetPeakResident();
    state.counters["rss_before_MB"] = PeakResidentMb();
    for (auto _ : state) {
        SlideComposer composer(saver.package, SW, SH, random);
        if (unlimited) {
            composer.Cache.Budget = INT64_MAX;
        }
        composer.Background.Paint(saver.package.header, SW, SH);
        composer.PrepareSlide(0);
        for (int32_t i = 0; i < count; ++i) {
            ComposedSlide slide = composer.LoadImage(i, false);
            benchmark::DoNotOptimize(slide.Slide.Row(0));
            composer.PrepareSlide(i + 1);
        }
        const double mb = 1024.0 * 1024.0;
        state.counters["peak_rss_MB"] = PeakResidentMb();
        state.counters["cache_MB"] = static_cast<double>(composer.Cache.Bytes()) / mb;
        state.counters["budget_MB"] = unlimited ? 0.0 : static_cast<double>(composer.Cache.Budget) / mb;
        state.counters["evictions"] = static_cast<double>(composer.Cache.Evictions());
        state.counters["prepared"] = composer.Prepared;
    }
}

// 300 photos of 24 MP; argument 1 lifts the budget.
void BM_ThreeHundredPhotos(benchmark::State& state) {
    ShowManyPhotos(state, 300, PhotoW, PhotoH, state.range(0) == 1);
}
BENCHMARK(BM_ThreeHundredPhotos)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// 150 photos of 3840 x 2160, each decoded at half size to exactly the screen's.
void BM_UhdPhotos(benchmark::State& state) {
    ShowManyPhotos(state, 150, 3840, 2160, false);
}
BENCHMARK(BM_UhdPhotos)->Iterations(1)->Unit(benchmark::kMillisecond);

// A picture bomb: a GIF of a few dozen bytes that declares 14000 x 14000 pixels (just
// under the pixel limit) and draws one of them, shown as a slide seen through a mask
// of the same bytes (argument 1) or without one (argument 0). It must cost its slide a
// bounded time and memory; the figures are the time and the process's peak memory.
std::vector<uint8_t> BombGif() {
    constexpr uint16_t Side = 14000;
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    const auto le16 = [&gif](uint16_t v) {
        gif.push_back(static_cast<uint8_t>(v & 0xFF));
        gif.push_back(static_cast<uint8_t>(v >> 8));
    };
    le16(Side);
    le16(Side);
    gif.insert(gif.end(), {0x80, 0x00, 0x00}); // a global table of 2 colours
    gif.insert(gif.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF});
    gif.push_back(','); // one frame of 1 x 1
    le16(0);
    le16(0);
    le16(1);
    le16(1);
    gif.push_back(0x00);
    gif.insert(gif.end(), {0x02, 0x02, 0x44, 0x01, 0x00}); // its one pixel, LZW
    gif.push_back(';');
    return gif;
}

void BM_PictureBomb(benchmark::State& state) {
    RandomSource random;
    QTemporaryDir dir;
    setenv("XDG_RUNTIME_DIR", dir.path().toUtf8().constData(), 1);
    PackageContent content;
    PackageItem item;
    item.record.Ext = ".gif";
    item.record.SizingMode = 0;
    item.data = BombGif();
    if (state.range(0) == 1) {
        PackageMask mask;
        mask.record.MaskType = 2; // GIF
        mask.data = item.data;
        content.masks.push_back(std::move(mask));
        item.record.MaskIndex = 0;
    }
    content.slides.push_back(std::move(item));
    const std::string path = dir.filePath("bomb.bin").toStdString();
    if (!WritePackage(content, path).ok()) {
        std::abort();
    }
    Package package = std::move(ReadPackage(path).value());
    ResetPeakResident();
    for (auto _ : state) {
        SlideComposer composer(package, SW, SH, random);
        ComposedSlide slide = composer.LoadImage(0, false);
        benchmark::DoNotOptimize(slide.Slide.Row(0));
    }
    state.counters["peak_rss_MB"] = PeakResidentMb();
}
BENCHMARK(BM_PictureBomb)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaviro

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
