// How close an exported film is to the pictures the show drew: renders the saver's film
// again (the same show, seed and limits as tessaviro-export) and compares each output
// frame with the same frame decoded from the film, on luma: PSNR and SSIM (8x8
// windows, every fourth pixel), their mean and worst frame.
// Usage: export_quality SAVER FILM [--size WxH] [--fps N] [--slides N] [--seed N]

#include "Film.h"
#include "OfflineShow.h"
#include "settings/QtSettingsStore.h"
#include "slideshow/Saver.h"

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <string>
#include <vector>

namespace tessaviro {
namespace {

// Luma of a 0xffRRGGBB picture, the same formula for both sides.
std::vector<uint8_t> Luma(const uint8_t* bgrx, int width, int height, int stride) {
    // One byte per pixel, row after row with no padding, while input rows are stride bytes apart.
    std::vector<uint8_t> y(static_cast<size_t>(width) * height);
    for (int r = 0; r < height; ++r) {
        const uint8_t* p = bgrx + static_cast<ptrdiff_t>(r) * stride;
        for (int c = 0; c < width; ++c, p += 4) {
            // The weights 29 + 150 + 77 sum to 256, so the shift divides by 256 and the +128
            // rounds. Bytes run B, G, R. For white: (256*255 + 128) >> 8 = 255.
            y[static_cast<size_t>(r) * width + c] =
                static_cast<uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8);
        }
    }
    return y;
}

// Both frames must be the same size. Identical frames give 99 dB rather than infinity. For
// example, mse 1 gives 10*log10(65025) ≈ 48.13 dB.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

double Ssim(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height) {
    // The usual SSIM constants for an 8-bit range: c1 = 6.5025 and c2 = 58.5225.
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int windows = 0;
    // 8 x 8 windows step by 4, so neighbours overlap by half. Windows that would cross the right
    // or bottom edge are skipped. At width 1920, x runs 0 to 1912, which is 479 windows per row.
    for (int y = 0; y + 8 <= height; y += 4) {
        for (int x = 0; x + 8 <= width; x += 4) {
            int64_t sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int j = 0; j < 8; ++j) {
                const size_t row = static_cast<size_t>(y + j) * width + x;
                for (int i = 0; i < 8; ++i) {
                    const int va = a[row + i], vb = b[row + i];
                    sa += va, sb += vb, saa += va * va, sbb += vb * vb, sab += va * vb;
                }
            }
            const double n = 64, ma = sa / n, mb = sb / n;
            // Variances and covariance divide by n (population), not by n - 1.
            const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    }
    // A frame smaller than 8 pixels either way has no window and scores 1.0.
    return windows ? total / windows : 1.0;
}

// The film's frames, decoded one at a time.
class FilmReader {
public:
    // uridecodebin accepts whatever container and codec the film uses. Conversion to BGRx gives
    // Luma the same byte order as the drawn raster. With sync=false the sink hands frames over as
    // fast as they are pulled, not at playback speed.
    explicit FilmReader(const std::string& path) {
        gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
        const std::string description =
            std::string("uridecodebin uri=") + uri +
            " ! videoconvert ! video/x-raw,format=BGRx ! appsink name=out sync=false";
        g_free(uri);
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error) {
            std::fprintf(stderr, "export_quality: %s\n", error->message);
            g_error_free(error);
        }
        sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
        // Decoding starts here; the appsink then holds frames until Next pulls them.
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~FilmReader() {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(sink_);
        gst_object_unref(pipeline_);
    }
    // The next frame's luma; empty at the end.
    std::vector<uint8_t> Next(int width, int height) {
        // Blocks until a frame arrives; null means end of stream.
        GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink_));
        if (!sample) {
            return {};
        }
        GstMapInfo map;
        std::vector<uint8_t> luma;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // Rows are taken as packed at width*4 bytes. A buffer too small gives an empty result,
            // which CompareSink treats as the film's end.
            if (map.size >= static_cast<gsize>(width) * height * 4) {
                luma = Luma(map.data, width, height, width * 4);
            }
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return luma;
    }

private:
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
};

// Receives each screen the show draws and scores it against every film frame due since the last
// call.
class CompareSink final : public FilmSink {
public:
    CompareSink(FilmReader& film, int width, int height, int fps)
        : film_(film), width_(width), height_(height), frames_(fps) {}

    bool ShowUntil(const Raster32& screen, int64_t filmMs) override {
        // written_ counts film frames already compared, so each is read once. If written_ is 3 and
        // last is 5, frames 3 and 4 are both compared with this same screen.
        const int64_t last = frames_.FramesBefore(filmMs);
        if (last <= written_) {
            return true;
        }
        // The screen's luma is computed once per call, using the image's own bytesPerLine, which
        // may include padding.
        const QImage& image = screen.Image();
        const std::vector<uint8_t> shown =
            Luma(image.constBits(), width_, height_, int(image.bytesPerLine()));
        for (; written_ < last; ++written_) {
            const std::vector<uint8_t> decoded = film_.Next(width_, height_);
            if (decoded.empty()) {
                // The film ended before the show did.
                return false;
            }
            psnr.push_back(Psnr(shown, decoded));
            ssim.push_back(Ssim(shown, decoded, width_, height_));
        }
        return true;
    }

    // One score per compared frame, in film order.
    std::vector<double> psnr, ssim;

private:
    FilmReader& film_;
    int width_, height_;
    FrameResampler frames_;
    int64_t written_ = 0;
};

void Print(const char* name, const std::vector<double>& v, const char* format) {
    double mean = 0;
    for (double x : v) {
        mean += x;
    }
    // The max guards against dividing by zero; with no scores, both mean and worst print 0.
    mean /= std::max<size_t>(v.size(), 1);
    std::printf("%s mean ", name);
    std::printf(format, mean);
    std::printf(" worst ");
    // Worst is the minimum, since higher is better for both PSNR and SSIM.
    std::printf(format, v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()));
    std::printf("  ");
}

int Main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "Usage: export_quality SAVER FILM [--size WxH] [--fps N] [--slides N] [--seed N]\n");
        return 2;
    }
    // The arguments are rebuilt as an export command line, with the film as the -o output, so the
    // export's own parser yields the same show, size, seed and limits.
    std::vector<std::string> args{argv[1], "-o", argv[2]};
    for (int i = 3; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    const ParsedOptions parsed = ParseExportOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "export_quality: %s\n", parsed.error.c_str());
        return 2;
    }
    const ExportOptions& o = parsed.options;
    QtSettingsStore store;
    Result<Saver> saver = OpenSaver(o.package, store);
    if (!saver) {
        std::fprintf(stderr, "export_quality: %s\n", saver.error().Text().c_str());
        return 1;
    }
    // The slide count is the smaller of the header's count and the slides actually present, and at
    // least 1.
    const int32_t slides = std::max<int32_t>(
        std::min<int32_t>(saver->Data.header.SlideCount, static_cast<int32_t>(saver->Data.slides.size())), 1);
    const FilmLimits limits = FilmLimits::From(o, slides);
    OfflineShow show(std::move(*saver), o.width, o.height, o.seed, nullptr);
    if (Status prepared = show.Prepare(); !prepared) {
        std::fprintf(stderr, "export_quality: %s\n", prepared.error().Text().c_str());
        return 1;
    }
    FilmReader film(o.output);
    CompareSink sink(film, o.width, o.height, o.fps);
    (void)show.Run(limits, sink);
    std::printf("%zu frames  ", sink.psnr.size());
    Print("PSNR(Y)", sink.psnr, "%.2f dB");
    Print("SSIM(Y)", sink.ssim, "%.4f");
    std::printf("\n");
    // Exits with 1 when no frame could be compared.
    return sink.psnr.empty() ? 1 : 0;
}

} // namespace
} // namespace tessaviro

int main(int argc, char** argv) {
    // gst_init removes the GStreamer options it recognises from argv before Qt and Main read it.
    gst_init(&argc, &argv);
    QGuiApplication app(argc, argv);
    return tessaviro::Main(argc, argv);
}
