// Package reading and extraction speed, beside zlib's own inflate loop, `pigz -dz`
// and `cp` on the same data.
//   package_bench                    Google Benchmark timings
//   package_bench --peak-memory      each operation once in a child process; its peak RSS
#include "package/Extract.h"
#include "package/PackageReader.h"
#include "package/PackageWriter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace tessaviro;

namespace {

constexpr size_t kBigItem = 100 * 1000 * 1000;

// Data that compresses about as well as a picture or clip file (roughly 2:1):
// short runs and a skewed alphabet rather than pure noise.
std::vector<uint8_t> MediaLikeBytes(size_t n) {
    // Each step advances a 32-bit linear congruential generator, takes bits 24 to 29 as a value
    // from 0 to 63 and bits 8 and 9 as a run of 1 to 4 bytes; the inner check on n cuts the last
    // run short, so exactly n bytes come out.
    std::vector<uint8_t> out(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n;) {
        x = x * 1664525u + 1013904223u;
        const uint8_t value = static_cast<uint8_t>((x >> 24) & 0x3F);
        const size_t run = 1 + ((x >> 8) & 3);
        for (size_t k = 0; k < run && i < n; ++k) {
            out[i++] = value;
        }
    }
    return out;
}

// Every path lies under one directory, so a child process can rebuild the whole set from that
// directory alone.
struct Fixtures {
    std::string dir;
    std::string tables;     // 10,000 slides, 1,000 melodies
    std::string plain;      // one 100 MB plain slide
    std::string compressed; // one 100 MB compressed slide
    std::string rawPlain;   // the plain item as a file of its own, for cp
    std::string rawStream;  // the compressed item's zlib stream, for pigz and the inflate loop
};

// Paths are derived only from dir, which lets a `--run-op` child find the files its parent made
// without making them again.
Fixtures PathsIn(const std::string& dir) {
    return {dir,
            dir + "/tables.scr",
            dir + "/plain.scr",
            dir + "/compressed.scr",
            dir + "/item.bin",
            dir + "/item.zz"};
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    // Opening at the end makes tellg the file's size, and the read below must first seek back to
    // 0.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

const Fixtures& GetFixtures() {
    // Built once, on the first call, then shared by every benchmark; the fixture work happens
    // before any timing starts.
    static const Fixtures f = [] {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/tessaviro-bench-XXXXXX";
        Fixtures f = PathsIn(::mkdtemp(pattern));
        PackageContent tables;
        for (int i = 0; i < 10000; ++i) {
            PackageItem item;
            item.record.Ext = ".jpg";
            item.record.Caption = "Slide " + std::to_string(i);
            // Two bytes per slide (the low and high byte of i) keep the data tiny, so the read
            // measures the tables, not the items.
            item.data = {uint8_t(i), uint8_t(i >> 8)};
            tables.slides.push_back(std::move(item));
        }
        for (int i = 0; i < 1000; ++i) {
            PackageItem item;
            item.record.Ext = ".mid";
            item.data = {uint8_t(i)};
            tables.melodies.push_back(std::move(item));
        }
        (void)WritePackage(tables, f.tables);

        const auto big = MediaLikeBytes(kBigItem);
        WriteBytes(f.rawPlain, big);
        PackageContent plain;
        plain.slides.push_back({ItemRecord{}, big, false, {}, {}, {}});
        (void)WritePackage(plain, f.plain);

        PackageContent compressed;
        compressed.compressionLevel = 6;
        compressed.slides.push_back({ItemRecord{}, big, true, {}, {}, {}});
        (void)WritePackage(compressed, f.compressed);
        // The raw stream uses the same level 6 as the package, so pigz and the inflate loop
        // decompress comparable data.
        WriteBytes(f.rawStream, Deflate(big, 6));
        return f;
    }();
    return f;
}

void ExtractFirstSlide(const std::string& source, const std::string& dest) {
    auto p = ReadPackage(source);
    // Any failure aborts, so a broken extraction cannot show up as a fast timing.
    if (!p || !ExtractEmbedded(*p, SlideFile(*p, 0), dest).ok()) {
        std::abort();
    }
}

// zlib's inflate at its plainest: the whole stream in, 512 KiB out at a time, discarded.
void InflateLoop(const std::vector<uint8_t>& stream) {
    z_stream z{};
    inflateInit(&z);
    std::vector<uint8_t> out(524288);
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int rc = Z_OK;
    // Runs until inflate returns anything but Z_OK, normally Z_STREAM_END; each pass reuses the
    // same 524288-byte buffer, so 100,000,000 bytes take at least 191 passes.
    while (rc == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        benchmark::DoNotOptimize(out.data());
    }
    inflateEnd(&z);
}

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::abort();
    }
}

struct Operation {
    const char* name;
    std::function<void()> run;
};

// The order is relied on elsewhere: `--run-op` selects by index, and RunOperation counts bytes for
// every index above 0.
std::vector<Operation> Operations(const Fixtures& f) {
    const std::string out = f.dir + "/out.bin";
    return {
        {"read_10000_slides_1000_melodies",
         [&f] {
             auto p = ReadPackage(f.tables);
             if (!p || p->slides.size() != 10000) {
                 std::abort();
             }
         }},
        {"extract_plain_100MB", [&f, out] { ExtractFirstSlide(f.plain, out); }},
        {"cp_100MB", [&f, out] { Shell("cp '" + f.rawPlain + "' '" + out + "'"); }},
        {"extract_compressed_100MB", [&f, out] { ExtractFirstSlide(f.compressed, out); }},
        {"pigz_dz_100MB", [&f, out] { Shell("pigz -dz -c '" + f.rawStream + "' > '" + out + "'"); }},
        {"zlib_inflate_loop_100MB", [&f] { InflateLoop(ReadBytes(f.rawStream)); }},
    };
}

void RunOperation(benchmark::State& state, size_t index) {
    const Operation op = Operations(GetFixtures())[index];
    for (auto _ : state) {
        op.run();
    }
    // Index 0 reads tables rather than a 100 MB item, so only the later operations report bytes
    // per second.
    if (index > 0) {
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigItem));
    }
}

// Each operation runs in a fresh process of this program, so its peak is its own.
int PeakMemory() {
    const Fixtures& f = GetFixtures();
    const auto ops = Operations(f);
    std::printf("%-34s %12s\n", "operation", "peak RSS MB");
    for (size_t i = 0; i < ops.size(); ++i) {
        const Operation& op = ops[i];
        // The child re-executes this same program through /proc/self/exe with `--run-op`, index
        // and directory; 127 marks a failed exec.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string index = std::to_string(i);
            ::execl("/proc/self/exe", "package_bench", "--run-op", index.c_str(), f.dir.c_str(), nullptr);
            std::_Exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        // wait4 fills in the child's rusage, whose ru_maxrss is in KiB on Linux, so dividing by
        // 1024 gives MB.
        std::printf("%-34s %12.1f%s\n", op.name, usage.ru_maxrss / 1024.0,
                    WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  (failed)");
    }
    std::system(("rm -rf '" + f.dir + "'").c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Child mode rebuilds the paths with PathsIn instead of calling GetFixtures, so it makes no
    // fixtures and its peak covers only the operation.
    if (argc == 4 && std::strcmp(argv[1], "--run-op") == 0) {
        Operations(PathsIn(argv[3]))[std::stoul(argv[2])].run();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--peak-memory") == 0) {
        return PeakMemory();
    }
    // Calling GetFixtures here builds every file before registration, keeping the fixture work
    // outside the timed runs.
    const auto ops = Operations(GetFixtures());
    for (size_t i = 0; i < ops.size(); ++i) {
        benchmark::RegisterBenchmark(ops[i].name, RunOperation, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The exit status reports whether removing the fixture directory succeeded.
    return std::system(("rm -rf '" + GetFixtures().dir + "'").c_str()) == 0 ? 0 : 1;
}
