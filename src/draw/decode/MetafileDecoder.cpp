#include "draw/decode/Decode.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

namespace tessaviro {
namespace {

// Metafiles are drawn at the screen's resolution of the system they come from.
constexpr double MetafileDpi = 96.0;

struct WmfSession {
    wmfAPI* api = nullptr;
    ~WmfSession() {
        if (api != nullptr) {
            wmf_api_destroy(api); // also frees the canvas, which libwmf allocates through the session
        }
    }
};

uint32_t PixelFromGd(int value) {
    // gd's true-colour pixels carry a 7-bit transparency: 0 opaque, 127 clear.
    const auto v = static_cast<uint32_t>(value);
    const uint32_t clear = (v >> 24) & 0x7F;
    const uint32_t alpha = clear == 0 ? 255 : (127 - clear) * 255 / 127;
    return (alpha << 24) | (v & 0x00FFFFFFu);
}

} // namespace

DecodeResult DecodeWmf(const QByteArray& bytes, const DecodeRequest& request) {
    DecodeResult result;
    if (bytes.size() < 18) {
        result.Error = "damaged metafile: too short";
        return result;
    }
    WmfSession session;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&session.api, flags, &options) != wmf_E_None) {
        result.Error = "cannot start the metafile renderer";
        return result;
    }
    // libwmf reads but never writes through the pointer; it only lacks the const.
    QByteArray data = bytes;
    wmfD_Rect bbox{};
    unsigned int width = 0;
    unsigned int height = 0;
    if (wmf_mem_open(session.api, reinterpret_cast<unsigned char*>(data.data()), data.size()) != wmf_E_None ||
        wmf_scan(session.api, 0, &bbox) != wmf_E_None ||
        wmf_display_size(session.api, &width, &height, MetafileDpi, MetafileDpi) != wmf_E_None) {
        result.Error = "damaged metafile";
        return result;
    }
    if (width == 0 || height == 0 || width > 1'000'000 || height > 1'000'000) {
        result.Error = "metafile has no usable size";
        return result;
    }
    result.FullWidth = static_cast<int32_t>(width);
    result.FullHeight = static_cast<int32_t>(height);
    // A drawing has no pixels of its own: render it no larger than wanted, and never
    // above the pixel limit.
    double scale = 1.0;
    const auto [wantWidth, wantHeight] = request.Want(result.FullWidth, result.FullHeight);
    if (wantWidth > 0 && wantHeight > 0) {
        scale = std::min(
            1.0, std::max(static_cast<double>(wantWidth) / width, static_cast<double>(wantHeight) / height));
    }
    const double pixels = scale * scale * width * height;
    if (pixels > static_cast<double>(request.MaxPixels)) {
        scale *= std::sqrt(static_cast<double>(request.MaxPixels) / pixels);
    }
    const auto outW = static_cast<unsigned int>(std::max(1.0, std::floor(width * scale)));
    const auto outH = static_cast<unsigned int>(std::max(1.0, std::floor(height * scale)));

    wmf_gd_t* device = WMF_GD_GetData(session.api);
    device->type = wmf_gd_image;
    device->bbox = bbox;
    device->width = outW;
    device->height = outH;
    if (wmf_play(session.api, 0, &bbox) != wmf_E_None || device->gd_image == nullptr) {
        result.Error = "damaged metafile: cannot be drawn";
        return result;
    }
    const int* canvas = wmf_gd_image_pixels(device->gd_image);
    if (canvas == nullptr) {
        result.Error = "metafile renderer gave no picture";
        return result;
    }
    Raster32& out = result.Picture.Pixels;
    out.SetSize(static_cast<int32_t>(outW), static_cast<int32_t>(outH));
    if (out.IsEmpty()) {
        result.Error = "out of memory for the picture";
        return result;
    }
    for (int32_t y = 0; y < out.Height(); ++y) {
        uint32_t* row = out.Row(y);
        const int* in = canvas + static_cast<size_t>(y) * outW;
        for (int32_t x = 0; x < out.Width(); ++x) {
            row[x] = PixelFromGd(in[x]);
        }
    }
    UpdateTransparency(result.Picture);
    return result;
}


} // namespace tessaviro
