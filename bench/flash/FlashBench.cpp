// Flash slides in Ruffle inside Qt WebEngine, offscreen, on a 551 x 401 panel:
//   FirstFrameCold  the saver starting the engine and Ruffle, then the first movie
//                   (one run: an engine starts once per process)
//   FirstFrameWarm  a later movie in the same page
//   Playing30fps    a 30 fps movie whose every frame differs, for 5 s: the CPU of the
//                   player and its engine processes, in percent of one core, and
//                   their memory, beside the memory before the engine started
//
//   flash_bench [--benchmark_filter=...]
// "First frame" is the player's report that the movie shows its first frame. Run as
// root, the engine's sandbox is turned off here, as in the tests.

#include "flash/RuffleView.h"
#include "flash/SwfWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace tessaviro {
namespace {

// The process and every process below it (the engine's zygote, renderer and GPU
// processes), as /proc tells.
std::set<int> ProcessTree() {
    std::map<int, int> parent;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(proc)) {
            const int pid = std::atoi(e->d_name);
            if (pid <= 0) {
                continue;
            }
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const size_t close = line.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            int ppid = 0;
            rest >> state >> ppid;
            parent[pid] = ppid;
        }
        ::closedir(proc);
    }
    std::set<int> tree{::getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parent) {
            if (tree.count(ppid) && tree.insert(pid).second) {
                grew = true;
            }
        }
    }
    return tree;
}

// Resident memory of the tree, in MiB.
double TreeRssMiB() {
    double pages = 0;
    for (const int pid : ProcessTree()) {
        std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
        long size = 0;
        long resident = 0;
        statm >> size >> resident;
        pages += static_cast<double>(resident);
    }
    return pages * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU seconds the live processes of the tree have used.
double TreeCpuSeconds() {
    double ticks = 0;
    for (const int pid : ProcessTree()) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 13; ++i) {
            rest >> field;
        }
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        rest >> utime >> stime;
        ticks += static_cast<double>(utime + stime);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Seconds until the movie shows its first frame; negative when it never does.
double LoadUntilFirstFrame(RuffleView& view, const std::string& file) {
    const auto start = std::chrono::steady_clock::now();
    view.Stop();
    view.Unload();
    if (!view.LoadMovie(file)) {
        return -1;
    }
    view.Play();
    QElapsedTimer t;
    t.start();
    while (view.Watch().Phase() != PlayerPhase::Running) {
        if (t.elapsed() > 120000 || !view.Problem().empty()) {
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> panel;
    std::unique_ptr<RuffleView> view;
    std::string still;
    std::string moving;
    double rssBeforeEngine = 0;
};

Bench& B() {
    static Bench b;
    return b;
}

std::string WriteMovie(const SwfMovie& movie, const char* name) {
    const std::string path = B().dir.filePath(name).toStdString();
    const std::vector<uint8_t> bytes = WriteSwf(movie);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void FirstFrameCold(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        B().view->WarmUp();
        B().view->ShowIn(B().panel.get());
        const double first = LoadUntilFirstFrame(*B().view, B().still);
        if (first < 0) {
            state.SkipWithError(("no first frame: " + B().view->Problem()).c_str());
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(FirstFrameCold)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void FirstFrameWarm(benchmark::State& state) {
    for (auto _ : state) {
        const double first = LoadUntilFirstFrame(*B().view, B().still);
        if (first < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(first);
    }
}
BENCHMARK(FirstFrameWarm)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void Playing30fps(benchmark::State& state) {
    for (auto _ : state) {
        if (LoadUntilFirstFrame(*B().view, B().moving) < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        Pump(500);
        const double cpu0 = TreeCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        Pump(5000);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * (TreeCpuSeconds() - cpu0) / wall;
        state.counters["rss_MiB"] = TreeRssMiB();
        state.counters["rss_before_engine_MiB"] = B().rssBeforeEngine;
        state.counters["processes"] = static_cast<double>(ProcessTree().size());
    }
}
BENCHMARK(Playing30fps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaviro

int main(int argc, char** argv) {
    using namespace tessaviro;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (::geteuid() == 0) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
    PrepareFlashEngine();
    QApplication app(argc, argv);
    const char* ruffle = std::getenv("TESSAVIRO_RUFFLE_DIR");
    B().view = std::make_unique<RuffleView>(
        std::vector<std::string>{ruffle ? ruffle : TESSAVIRO_BUILD_DIR "/ruffle"}, SystemClock());
    B().panel = std::make_unique<QWidget>();
    B().panel->resize(551, 401);
    B().panel->show();
    B().still = WriteMovie(SolidMovie(0x3366CC, 30), "still.swf");
    SwfMovie moving;
    for (int i = 0; i < 60; ++i) {
        moving.Frames.push_back({static_cast<uint32_t>(0x010101 * (i * 4) ^ 0x00FF40), {}, {}});
    }
    B().moving = WriteMovie(moving, "moving.swf");
    Pump(200);
    B().rssBeforeEngine = TreeRssMiB();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    B().view.reset();
    B().panel.reset();
    return 0;
}
