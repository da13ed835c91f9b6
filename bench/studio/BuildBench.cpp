// Building a saver of many photos against the least such a build can cost: copying
// the photos' bytes into one file (plus compressing what is stored compressed, nothing
// for JPEG photos). Prints both and their ratio; the goal is at most 1.2.
//
//   studio_build_bench [--benchmark_filter=...]    STUDIO_BENCH_PHOTOS=500 by default
#include "core/ProjectEdits.h"
#include "core/SaverBuild.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tessaviro::studio {
namespace {

int PhotoCount() {
    const char* n = std::getenv("STUDIO_BENCH_PHOTOS");
    return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 500;
}

// A 24 MP photo-like JPEG: gradients with fine detail, so it is as large as a camera's.
QImage Photo(int seed) {
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t n = uint32_t(x * 7919 + y * 104729 + seed * 31) * 2654435761u;
            row[x] = 0xff000000u | ((uint32_t(x / 24 + seed * 40) & 0xff) << 16) |
                     ((uint32_t(y / 16) & 0xff) << 8) | ((n >> 24) & 0x3f);
        }
    }
    return image;
}

struct Fixture {
    QTemporaryDir dir;
    Manifest manifest;
    int64_t bytes = 0;

    Fixture() {
        // A few distinct photos, the rest hard links to them: cheap to make, and every
        // file is read through the page cache alike by both sides of the comparison.
        constexpr int kDistinct = 4;
        QDir().mkpath(dir.filePath("media"));
        for (int i = 0; i < kDistinct; ++i) {
            Photo(i).save(dir.filePath(QString("media/photo%1.jpg").arg(i)), "JPG", 92);
        }
        for (int i = 0; i < PhotoCount(); ++i) {
            const QString name = QString("media/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            ::link(
                QFile::encodeName(dir.filePath(QString("media/photo%1.jpg").arg(i % kDistinct))).constData(),
                QFile::encodeName(dir.filePath(name)).constData());
            manifest.slides.push_back(NewSlide(name));
            bytes += QFileInfo(dir.filePath(name)).size();
        }
        // The build would otherwise also make a banner and preview from the first photo.
        QImage(468, 60, QImage::Format_RGB32).save(dir.filePath("banner.bmp"));
        QImage(152, 112, QImage::Format_RGB32).save(dir.filePath("preview.bmp"));
        manifest.banner = "banner.bmp";
        manifest.preview = "preview.bmp";
    }
};

// The process's peak resident memory is what a build of many photos risks: the kernel
// keeps it (VmHWM) and lets it be reset, so that each benchmark sees its own and not the
// fixture's making.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0; // given in kB
        }
    }
    return 0;
}

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_BuildSaver(benchmark::State& state) {
    Fixture& f = Shared();
    const QString out = f.dir.filePath("out.scr");
    ResetPeakMemory();
    for (auto _ : state) {
        if (Status s = BuildSaver(f.manifest, f.dir.path(), {out, true, {}}); !s) {
            state.SkipWithError(s.error().Text().c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["peak_rss_mib"] = PeakMemoryMiB();
    QFile::remove(out);
}

// The floor: every photo's bytes read and written into one file (JPEG slides are stored
// plain, so there is nothing to compress).
void BM_CopyBytes(benchmark::State& state) {
    Fixture& f = Shared();
    const QString out = f.dir.filePath("copy.bin");
    ResetPeakMemory();
    for (auto _ : state) {
        QFile target(out);
        target.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const ManifestItem& slide : f.manifest.slides) {
            QFile source(f.dir.filePath(slide.file));
            source.open(QIODevice::ReadOnly);
            target.write(source.readAll());
        }
        target.close();
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["peak_rss_mib"] = PeakMemoryMiB();
    QFile::remove(out);
}

BENCHMARK(BM_BuildSaver)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyBytes)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace
} // namespace tessaviro::studio

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
