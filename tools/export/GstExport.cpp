/*
 * The GStreamer side of the export: one writing pipeline and two kinds of reading pipeline.
 * Encoder builds appsrc, queue, encoder, an optional parser, muxer and filesink, with an optional
 * PCM appsrc branch into the same muxer. SetPicture converts the show's picture once, PushFrames
 * stamps shared copies of it with frame times, PushAudio stamps samples, and Finish sends
 * end-of-stream and waits for the muxer. PcmReader decodes a file to interleaved 16-bit stereo PCM
 * through a playbin; it measures melody lengths, and AudioTrack uses it to turn the recorded
 * AudioSegments into the film's sound. GstClipDecoder pulls a clip's pictures as 32-bit images
 * timed from the clip's start. StartGStreamer must succeed before any of these is made.
 */
#include "GstExport.h"

#include "media/ClipLimits.h"

#include <QImage>
#include <algorithm>
#include <cstring>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace tessaviro {

namespace {

// How long a reader waits for the next decoded piece before it takes the file as
// ended: a file that stalls must not stall the export.
constexpr GstClockTime PullTimeout = 10 * GST_SECOND;
// Bounds WaitPrerolled's wait, so a file that never prerolls fails to open instead of hanging.
constexpr GstClockTime OpenTimeout = 10 * GST_SECOND;

// playbin's flags: video, audio (no subtitles, no visualisation).
constexpr guint PlayVideo = 0x1;
constexpr guint PlayAudio = 0x2;

// A factory name, plus the package to name in the error message when it is missing.
struct ElementRow {
    const char* factory;
    const char* package; // the Debian package that brings it
};

// The encoders and muxers of each container: the first one present is taken.
constexpr ElementRow H264Encoders[] = {{"x264enc", "gstreamer1.0-plugins-ugly"},
                                       {"openh264enc", "gstreamer1.0-plugins-bad"}};
constexpr ElementRow AacEncoders[] = {{"avenc_aac", "gstreamer1.0-libav"},
                                      {"voaacenc", "gstreamer1.0-plugins-bad"}};
// VP9 first: at 1080p its real-time mode with row threading costs a tenth of VP8's
// time here.
constexpr ElementRow VpxEncoders[] = {{"vp9enc", "gstreamer1.0-plugins-good"},
                                      {"vp8enc", "gstreamer1.0-plugins-good"}};
constexpr ElementRow OpusEncoders[] = {{"opusenc", "gstreamer1.0-plugins-base"}};
constexpr ElementRow Mp4Muxers[] = {{"mp4mux", "gstreamer1.0-plugins-good"}};
constexpr ElementRow WebmMuxers[] = {{"webmmux", "gstreamer1.0-plugins-good"}};

// Tries the rows in order and takes the first element that can be made. The error names only the
// first row, the preferred one.
template <size_t N>
Result<GstElement*> MakeOneOf(const ElementRow (&rows)[N], const char* what) {
    for (const ElementRow& row : rows) {
        if (GstElement* e = gst_element_factory_make(row.factory, nullptr)) {
            return e;
        }
    }
    return Fail(std::string("no ") + what + " (GStreamer's " + rows[0].factory + " from " + rows[0].package +
                ")");
}

// A single required element; its failure message names the package to install.
Result<GstElement*> Make(const char* factory, const char* package) {
    if (GstElement* e = gst_element_factory_make(factory, nullptr)) {
        return e;
    }
    return Fail(std::string("GStreamer's ") + factory + " is missing (" + package + ")");
}

// Turns a local path into a file URI for playbin. On failure it returns an empty string, which
// MakeReaderPipeline takes as a file it cannot open; the GError's text is dropped.
std::string FileUri(const std::string& file) {
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(file.c_str(), &error);
    if (error) {
        g_error_free(error);
    }
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

// A playbin for file whose streams of flags go into the fixed sink description
// (ending in an appsink named "sink"), sound to the audio sink, pictures to the video
// sink; what playbin is not asked for is not decoded.
GstElement* MakeReaderPipeline(const std::string& file, guint flags, const char* audioSink,
                               const char* videoSink, GstElement** sinkOut) {
    const std::string uri = FileUri(file);
    GstElement* playbin = uri.empty() ? nullptr : gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        return nullptr;
    }
    // The TRUE ghosts the description's unlinked pads, so the bin can stand as playbin's audio or
    // video sink.
    auto makeBin = [](const char* description) -> GstElement* {
        GError* error = nullptr;
        // Fixed text of ours; the file only ever goes in through the uri property.
        GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
        if (error) {
            g_error_free(error);
        }
        return bin;
    };
    GstElement* audio = makeBin(audioSink);
    GstElement* video = makeBin(videoSink);
    // Nothing has been handed to playbin yet, so every piece made so far is released here.
    if (!audio || !video) {
        for (GstElement* e : {audio, video, playbin}) {
            if (e) {
                gst_object_unref(e);
            }
        }
        return nullptr;
    }
    // The appsink to read sits in the video bin when only video is asked for, and otherwise in the
    // audio bin. PcmReader asks for both, so its pictures go to a fakesink.
    GstElement* reader = gst_bin_get_by_name(GST_BIN(flags == PlayVideo ? video : audio), "sink");
    // From here, playbin holds both sink bins, so releasing playbin releases them too.
    g_object_set(playbin, "uri", uri.c_str(), "flags", flags, "audio-sink", audio, "video-sink", video,
                 nullptr);
    *sinkOut = reader; // a reference of ours, released with the pipeline
    return playbin;
}

// Waits until the pipeline has prerolled; false when it failed or took too long.
bool WaitPrerolled(GstElement* pipeline) {
    // PAUSED starts the preroll, which usually completes asynchronously; the wait below bounds it.
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        return false;
    }
    GstState state = GST_STATE_NULL;
    // A state change still pending when OpenTimeout runs out counts as failure, like an error.
    return gst_element_get_state(pipeline, &state, nullptr, OpenTimeout) == GST_STATE_CHANGE_SUCCESS &&
           state == GST_STATE_PAUSED;
}

// The state goes to NULL before the unref, so streaming threads stop. Both pointers end up null,
// so a second call does nothing.
void DropPipeline(GstElement*& pipeline, GstElement*& sink) {
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
    if (sink) {
        gst_object_unref(sink);
        sink = nullptr;
    }
}

// The fixed format lets Read count interleaved S16 stereo frames at 48 kHz. max-buffers=8 keeps
// the decoder only a few buffers ahead, and sync=false decodes as fast as samples are pulled.
constexpr const char* PcmSink = "audioconvert ! audioresample ! appsink name=sink sync=false max-buffers=8 "
                                "caps=audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved";
// Whatever stream is not wanted is decoded and thrown away here.
constexpr const char* DropSink = "fakesink sync=false name=sink";
// BGRx lays out each pixel in memory the same way as QImage::Format_RGB32 on a little-endian
// machine, so Next can wrap the rows directly.
constexpr const char* PictureSink =
    "videoconvert ! appsink name=sink sync=false max-buffers=4 caps=video/x-raw,format=BGRx";

} // namespace

// The message is copied into error before the GError is freed.
bool StartGStreamer(std::string& error) {
    GError* e = nullptr;
    if (!gst_init_check(nullptr, nullptr, &e)) {
        error = e ? e->message : "GStreamer cannot start";
        if (e) {
            g_error_free(e);
        }
        return false;
    }
    return true;
}

// ---- The encoder ---------------------------------------------------------------------

struct Encoder::Parts {
    // The pipeline owns every element added to it. video and audio point into it and hold no
    // references of their own.
    GstElement* pipeline = nullptr;
    GstElement* video = nullptr; // appsrc
    GstElement* audio = nullptr; // appsrc, when there is sound
    EncoderSettings settings;
    GstVideoInfo screenInfo; // the show's pictures, 0xffRRGGBB
    GstVideoInfo frameInfo;  // the encoder's, 4:2:0
    // Each picture is converted once, however many frames show it: a held slide is
    // most of a film.
    GstVideoConverter* converter = nullptr;
    GstBuffer* picture = nullptr; // what the next frames show

    // The pipeline is set to NULL before its unref, so its threads stop before its elements go.
    ~Parts() {
        if (picture) {
            gst_buffer_unref(picture);
        }
        if (converter) {
            gst_video_converter_free(converter);
        }
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

namespace {

// Sets the property only when the element has it, so one encoder's tuning is skipped on another.
// The value is text that GStreamer parses to the property's type.
void SetArg(GstElement* e, const char* name, const char* value) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(e), name)) {
        gst_util_set_object_arg(G_OBJECT(e), name, value);
    }
}

// Settings that keep an encoder well ahead of real time on a small machine, at a
// quality that suits still pictures and smooth transitions.
void TuneVideoEncoder(GstElement* e, const EncoderSettings& s) {
    const std::string name = GST_OBJECT_NAME(gst_element_get_factory(e));
    // A keyframe at least every two seconds: 60 frames at 30 fps.
    const std::string keyframes = std::to_string(std::max(s.fps * 2, 1));
    if (name == "x264enc") {
        SetArg(e, "speed-preset", "veryfast");
        SetArg(e, "pass", "qual");
        SetArg(e, "quantizer", "21");
        SetArg(e, "key-int-max", keyframes.c_str());
    } else if (name == "vp9enc" || name == "vp8enc") {
        // Constrained quality: a held picture costs few bits and little time, and a
        // transition at most 0.1 bit a pixel and frame. (A plain bit rate spends it on
        // refining still pictures, at a third more of the encoder's time and five
        // times the file, for the same picture.)
        const int64_t bitrate =
            std::clamp<int64_t>(int64_t{s.width} * s.height * s.fps / 10, 200000, 20000000);
        SetArg(e, "target-bitrate", std::to_string(bitrate).c_str());
        SetArg(e, "end-usage", "cq");
        SetArg(e, "cq-level", "16");
        SetArg(e, "deadline", "1");
        SetArg(e, "cpu-used", "8");
        SetArg(e, "threads", "2");
        SetArg(e, "row-mt", "true");
        SetArg(e, "keyframe-max-dist", keyframes.c_str());
    }
}

} // namespace

// Every element is made and added before any state change. An early return drops the encoder,
// whose Parts releases the pipeline and every element in it.
Result<std::unique_ptr<Encoder>> Encoder::Create(const EncoderSettings& settings) {
    std::unique_ptr<Encoder> encoder(new Encoder());
    encoder->parts_ = std::make_unique<Parts>();
    Parts& p = *encoder->parts_;
    p.settings = settings;
    gst_video_info_set_format(&p.screenInfo, GST_VIDEO_FORMAT_BGRx, static_cast<guint>(settings.width),
                              static_cast<guint>(settings.height));
    gst_video_info_set_format(&p.frameInfo, GST_VIDEO_FORMAT_I420, static_cast<guint>(settings.width),
                              static_cast<guint>(settings.height));
    // One BGRx-to-I420 converter for every picture, on two threads. It takes the options structure
    // as its own.
    p.converter = gst_video_converter_new(
        &p.screenInfo, &p.frameInfo,
        gst_structure_new("options", GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 2u, nullptr));
    const bool mp4 = settings.container == Container::Mp4;
    p.pipeline = gst_pipeline_new("export");
    GstBin* bin = GST_BIN(p.pipeline);
    // Every element made joins the bin at once, so that a failure releases it too.
    std::string failure;
    // Keeps only the first failure's text. A failed element comes back null, and the check below
    // stops before anything null is set up or linked.
    auto add = [&](Result<GstElement*> made) -> GstElement* {
        if (!made) {
            if (failure.empty()) {
                failure = made.error().Text();
            }
            return nullptr;
        }
        gst_bin_add(bin, *made);
        return *made;
    };
    GstElement* vsrc = add(Make("appsrc", "gstreamer1.0-plugins-base"));
    // The encoder on a thread of its own.
    GstElement* vqueue = add(Make("queue", "libgstreamer1.0-0"));
    GstElement* venc =
        add(mp4 ? MakeOneOf(H264Encoders, "H.264 encoder") : MakeOneOf(VpxEncoders, "VP9 or VP8 encoder"));
    GstElement* vparse = mp4 ? add(Make("h264parse", "gstreamer1.0-plugins-bad")) : nullptr;
    GstElement* mux = add(mp4 ? MakeOneOf(Mp4Muxers, "MP4 muxer") : MakeOneOf(WebmMuxers, "WebM muxer"));
    GstElement* file = add(Make("filesink", "libgstreamer1.0-0"));
    GstElement *asrc = nullptr, *aqueue = nullptr, *aconvert = nullptr, *aenc = nullptr;
    if (settings.audio) {
        asrc = add(Make("appsrc", "gstreamer1.0-plugins-base"));
        aqueue = add(Make("queue", "libgstreamer1.0-0"));
        aconvert = add(Make("audioconvert", "gstreamer1.0-plugins-base"));
        aenc = add(mp4 ? MakeOneOf(AacEncoders, "AAC encoder") : MakeOneOf(OpusEncoders, "Opus encoder"));
    }
    if (!failure.empty()) {
        return Fail(failure);
    }
    // The converter is checked after the elements, so a missing element is reported first.
    if (!p.converter) {
        return Fail("the pictures cannot be converted for the encoder");
    }
    // Every player takes 4:2:0 pictures.
    p.frameInfo.fps_n = settings.fps;
    p.frameInfo.fps_d = 1;
    GstCaps* caps = gst_video_info_to_caps(&p.frameInfo);
    // A few frames in flight at most: the show waits for the encoder, not memory.
    g_object_set(vsrc, "caps", caps, "format", GST_FORMAT_TIME, "block", TRUE, "max-bytes",
                 static_cast<guint64>(GST_VIDEO_INFO_SIZE(&p.frameInfo) * 4), nullptr);
    gst_caps_unref(caps);
    TuneVideoEncoder(venc, settings);
    if (mp4) {
        // The index at the front, so the file plays while it downloads.
        SetArg(mux, "faststart", "true");
    }
    g_object_set(file, "location", settings.path.c_str(), nullptr);
    // h264parse sits between encoder and muxer only in the MP4 chain.
    bool linked = mp4 ? gst_element_link_many(vsrc, vqueue, venc, vparse, mux, nullptr)
                      : gst_element_link_many(vsrc, vqueue, venc, mux, nullptr);
    linked = linked && gst_element_link(mux, file);
    if (settings.audio) {
        GstCaps* pcm = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                           G_TYPE_INT, AudioRate, "channels", G_TYPE_INT, AudioChannels,
                                           "layout", G_TYPE_STRING, "interleaved", nullptr);
        // One second of 16-bit samples at most in flight before a push blocks.
        g_object_set(asrc, "caps", pcm, "format", GST_FORMAT_TIME, "block", TRUE, "max-bytes",
                     static_cast<guint64>(AudioRate * AudioChannels * 2), nullptr);
        gst_caps_unref(pcm);
        // In bits per second: 192 kbit/s for AAC, 128 kbit/s for Opus.
        SetArg(aenc, "bitrate", mp4 ? "192000" : "128000");
        linked = linked && gst_element_link_many(asrc, aqueue, aconvert, aenc, mux, nullptr);
    }
    if (!linked) {
        return Fail("the encoding pipeline cannot be built (its elements do not fit together)");
    }
    // Set only once linking has worked. audio stays null without sound, and PushAudio and Finish
    // check for that.
    p.video = vsrc;
    p.audio = asrc;
    if (gst_element_set_state(p.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Reports the first error the pipeline posted while starting, if any.
        const std::optional<std::string> error = encoder->Error();
        return Fail("the encoder does not start" + (error ? ": " + *error : std::string()));
    }
    return encoder;
}

Encoder::~Encoder() = default;

// Pops an error off the bus without waiting, so each call reports a different error, or nothing.
std::optional<std::string> Encoder::Error() {
    GstBus* bus = gst_element_get_bus(parts_->pipeline);
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message) {
        return std::nullopt;
    }
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error ? error->message : "unknown error";
    if (error) {
        g_error_free(error);
    }
    gst_message_unref(message);
    return text;
}

// The converter was built for the encoder's size and a 32-bit layout, so any other picture is
// refused.
bool Encoder::SetPicture(const Raster32& screen) {
    Parts& p = *parts_;
    const QImage& image = screen.Image();
    if (image.width() != p.settings.width || image.height() != p.settings.height || image.depth() != 32) {
        return false;
    }
    // The show's picture is read where it is, and converted into a buffer of its own
    // that every frame showing it shares.
    GstVideoInfo in = p.screenInfo;
    // The stride comes from the QImage, since its rows may be padded; the size comes from it too,
    // so the mapping fits the real memory.
    GST_VIDEO_INFO_PLANE_STRIDE(&in, 0) = static_cast<gint>(image.bytesPerLine());
    GST_VIDEO_INFO_SIZE(&in) = static_cast<gsize>(image.sizeInBytes());
    // Wraps the image's bytes without copying and without a free function. The image is only read
    // during the conversion, and source is released before this method returns.
    GstBuffer* source =
        gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<uchar*>(image.constBits()),
                                    static_cast<gsize>(image.sizeInBytes()), 0,
                                    static_cast<gsize>(image.sizeInBytes()), nullptr, nullptr);
    // A fresh buffer for every picture: frames already pushed share the old buffer's memory, so it
    // must not be written over.
    GstBuffer* picture = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&p.frameInfo), nullptr);
    GstVideoFrame from, to;
    bool converted = false;
    if (gst_video_frame_map(&from, &in, source, GST_MAP_READ)) {
        if (gst_video_frame_map(&to, &p.frameInfo, picture, GST_MAP_WRITE)) {
            gst_video_converter_frame(p.converter, &from, &to);
            gst_video_frame_unmap(&to);
            converted = true;
        }
        gst_video_frame_unmap(&from);
    }
    gst_buffer_unref(source);
    if (!converted) {
        gst_buffer_unref(picture);
        return false;
    }
    // The held picture is replaced only after a successful conversion. On failure, the old one
    // keeps being shown.
    if (p.picture) {
        gst_buffer_unref(p.picture);
    }
    p.picture = picture;
    return true;
}

// Pushes frames first to last - 1, all showing the held picture; each is a shallow copy sharing
// the converted pixels. With no picture yet, only an empty range counts as success.
bool Encoder::PushFrames(int64_t first, int64_t last) {
    Parts& p = *parts_;
    if (!p.picture) {
        return first >= last;
    }
    const FrameResampler frames(p.settings.fps);
    for (int64_t n = first; n < last; ++n) {
        GstBuffer* frame = gst_buffer_copy(p.picture);
        GST_BUFFER_PTS(frame) = static_cast<GstClockTime>(frames.FrameTimeNs(n));
        // The duration is a difference of frame times, so rounding never adds up. At 30 fps the
        // durations are 33333333 or 33333334 ns, and 30 frames end exactly at 1 s.
        GST_BUFFER_DURATION(frame) =
            static_cast<GstClockTime>(frames.FrameTimeNs(n + 1) - frames.FrameTimeNs(n));
        // The push takes the frame as its own, whatever it returns. Any flow other than OK stops
        // the pushing.
        if (gst_app_src_push_buffer(GST_APP_SRC(p.video), frame) != GST_FLOW_OK) {
            return false;
        }
    }
    return true;
}

// at is the position of the first sample frame, counted per channel. With no sound branch or
// nothing to push, this counts as success.
bool Encoder::PushAudio(const std::vector<int16_t>& samples, int64_t at) {
    Parts& p = *parts_;
    if (!p.audio || samples.empty()) {
        return true;
    }
    const gsize bytes = samples.size() * sizeof(int16_t);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, samples.data(), bytes);
    const int64_t frames = static_cast<int64_t>(samples.size()) / AudioChannels;
    // Times come from the sample positions, and the duration is their difference, so pieces join
    // without gaps. at = AudioRate gives a PTS of 1 s.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(static_cast<guint64>(at), GST_SECOND, AudioRate);
    GST_BUFFER_DURATION(buffer) =
        gst_util_uint64_scale(static_cast<guint64>(at + frames), GST_SECOND, AudioRate) -
        GST_BUFFER_PTS(buffer);
    return gst_app_src_push_buffer(GST_APP_SRC(p.audio), buffer) == GST_FLOW_OK;
}

// End-of-stream goes to each appsrc, so the muxer can finish the file. The bus is then polled
// every 100 ms until EOS or an error, so cancel is noticed.
Status Encoder::Finish(const std::atomic<bool>& cancel) {
    Parts& p = *parts_;
    gst_app_src_end_of_stream(GST_APP_SRC(p.video));
    if (p.audio) {
        gst_app_src_end_of_stream(GST_APP_SRC(p.audio));
    }
    GstBus* bus = gst_element_get_bus(p.pipeline);
    GstMessage* message = nullptr;
    while (!message && !cancel) {
        message = gst_bus_timed_pop_filtered(
            bus, 100 * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    }
    gst_object_unref(bus);
    Status result;
    // No message means the loop stopped because of cancel.
    if (!message) {
        result = Fail("cancelled");
    }
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        result = Fail(std::string("the encoder failed: ") + (error ? error->message : "unknown error"));
        if (error) {
            g_error_free(error);
        }
    }
    if (message) {
        gst_message_unref(message);
    }
    // The pipeline goes to NULL in every case, which closes the output file.
    gst_element_set_state(p.pipeline, GST_STATE_NULL);
    return result;
}

// Stops at once, without any end-of-stream.
void Encoder::Abort() {
    gst_element_set_state(parts_->pipeline, GST_STATE_NULL);
}

// ---- Sound ---------------------------------------------------------------------------

PcmReader::~PcmReader() {
    DropPipeline(pipeline_, sink_);
}

// Audio and video are both asked for, and the video goes to the fakesink. The reader's appsink is
// the audio bin's.
std::unique_ptr<PcmReader> PcmReader::Open(const std::string& file) {
    std::unique_ptr<PcmReader> reader(new PcmReader());
    reader->pipeline_ = MakeReaderPipeline(file, PlayAudio | PlayVideo, PcmSink, DropSink, &reader->sink_);
    if (!reader->pipeline_ || !reader->sink_ || !WaitPrerolled(reader->pipeline_)) {
        return nullptr;
    }
    // PLAYING makes the appsink keep receiving samples after the preroll.
    if (gst_element_set_state(reader->pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return nullptr;
    }
    return reader;
}

// Opens a reader of its own for each call. The container's length is used when it has one,
// truncated to whole ms.
std::optional<int64_t> PcmReader::Duration(const std::string& file) {
    std::unique_ptr<PcmReader> reader = Open(file);
    if (!reader) {
        return std::nullopt;
    }
    gint64 ns = -1;
    if (gst_element_query_duration(reader->pipeline_, GST_FORMAT_TIME, &ns) && ns > 0) {
        return ns / 1000000;
    }
    // No length in the container (some MIDI files): count the samples, up to the
    // longest film there can be.
    std::vector<int16_t> scratch;
    int64_t frames = 0;
    // Reads a second at a time, for at most a day. A short read means the stream ended, or a pull
    // timed out.
    while (frames < int64_t{AudioRate} * 86400) {
        scratch.clear();
        const int64_t got = reader->Read(scratch, AudioRate);
        frames += got;
        if (got < AudioRate) {
            break;
        }
    }
    // Truncated: 72000 frames at 48000 a second give 1500 ms.
    return frames * 1000 / AudioRate;
}

// Appends up to frames interleaved frames to out and returns how many it added. Once a pull has
// failed, ended_ stays set and every later call returns at once.
int64_t PcmReader::Read(std::vector<int16_t>& out, int64_t frames) {
    int64_t got = 0;
    while (got < frames) {
        if (pendingAt_ >= pending_.size()) {
            pending_.clear();
            pendingAt_ = 0;
            if (ended_) {
                break;
            }
            // Waits up to PullTimeout. Null comes both at end of stream and on timeout, and both
            // end the reading.
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), PullTimeout);
            if (!sample) {
                ended_ = true;
                break;
            }
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            // A buffer that cannot be mapped leaves pending_ empty, and the loop pulls the next
            // one.
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const size_t count = map.size / sizeof(int16_t);
                pending_.resize(count);
                std::memcpy(pending_.data(), map.data, count * sizeof(int16_t));
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
            continue;
        }
        const int64_t available = static_cast<int64_t>(pending_.size() - pendingAt_) / AudioChannels;
        const int64_t take = std::min(available, frames - got);
        // Less than one whole frame is left (a lone sample), so it is dropped and the next buffer
        // pulled.
        if (take <= 0) {
            pendingAt_ = pending_.size();
            continue;
        }
        out.insert(out.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_),
                   pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_ + take * AudioChannels));
        pendingAt_ += static_cast<size_t>(take * AudioChannels);
        got += take;
    }
    return got;
}

// Writes the track up to the sample before filmMs and continues from written_ on the next call.
// Segment by segment, it opens one reader at a time, skips into files that started earlier, and
// writes silence in gaps and after a file runs out.
bool AudioTrack::FillTo(int64_t filmMs) {
    const int64_t target = SamplesBefore(filmMs, AudioRate);
    // Pushed in pieces of at most a tenth of a second.
    constexpr int64_t Piece = AudioRate / 10;
    const std::vector<AudioSegment>& segments = played_.Segments();
    std::vector<int16_t> samples;
    while (written_ < target) {
        // The segment that sounds at written_, if any; segments come in film order.
        while (segment_ < segments.size() && SamplesBefore(segments[segment_].EndMs, AudioRate) <= written_) {
            ++segment_;
            reader_.reset();
            readerOpen_ = false;
        }
        // This piece ends at the target, at the next segment's start (with silence up to it), or
        // at the sounding segment's end.
        int64_t until = target;
        bool sounding = false;
        if (segment_ < segments.size()) {
            const AudioSegment& s = segments[segment_];
            const int64_t start = SamplesBefore(s.StartMs, AudioRate);
            if (start > written_) {
                until = std::min(until, start);
            } else {
                sounding = true;
                until = std::min(until, SamplesBefore(s.EndMs, AudioRate));
                if (!readerOpen_) {
                    // Set even when Open fails, so a file that will not open is tried once and its
                    // segment plays as silence.
                    readerOpen_ = true;
                    reader_ = PcmReader::Open(s.File);
                    // A file that starts late in the film begins where the film is.
                    if (reader_ && start < written_) {
                        std::vector<int16_t> skip;
                        reader_->Read(skip, written_ - start);
                    }
                }
            }
        }
        // At most a tenth of a second per push: 4800 frames when AudioRate is 48000.
        const int64_t n = std::min(until - written_, Piece);
        samples.clear();
        if (sounding && reader_) {
            reader_->Read(samples, n);
        }
        // Zeros fill whatever the reader did not give, and the whole piece when nothing sounds.
        samples.resize(static_cast<size_t>(n * AudioChannels), 0); // silence where the file has ended
        if (!encoder_.PushAudio(samples, written_)) {
            return false;
        }
        written_ += n;
    }
    return true;
}

// ---- Clips ---------------------------------------------------------------------------

GstClipDecoder::~GstClipDecoder() {
    Close();
}

// Closes any clip first. A clip counts as open only if its video-only playbin prerolls within
// OpenTimeout, has an allowed size and reaches PLAYING.
bool GstClipDecoder::Open(const std::string& file) {
    Close();
    pipeline_ = MakeReaderPipeline(file, PlayVideo, DropSink, PictureSink, &sink_);
    if (!pipeline_ || !sink_ || !WaitPrerolled(pipeline_)) {
        Close();
        return false;
    }
    // The natural size from the prerolled picture's caps.
    GstSample* preroll = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink_), 0);
    if (preroll) {
        const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(preroll), 0);
        int w = 0;
        int h = 0;
        // Pictures are copied and scaled here: a clip claiming a giant size is refused.
        if (s && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) &&
            ClipSizeAllowed(w, h)) {
            size_ = VideoSize{w, h};
        }
        gst_sample_unref(preroll);
    }
    gint64 ns = -1;
    // -1 when the length is unknown, so the max at the clip's end then keeps the end taken from
    // the pictures.
    durationMs_ = gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &ns) && ns > 0 ? ns / 1000000 : -1;
    endMs_ = 0;
    if (!size_ || gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        Close();
        return false;
    }
    return true;
}

// Returns nothing at end of stream, on a timeout, or on a picture that cannot be read, and then
// raises endMs_ to the container's length.
std::optional<ClipDecoder::Frame> GstClipDecoder::Next() {
    if (!sink_) {
        return std::nullopt;
    }
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), PullTimeout);
    if (!sample) {
        endMs_ = std::max(endMs_, durationMs_);
        return std::nullopt;
    }
    std::optional<Frame> frame;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int w = 0;
    int h = 0;
    GstMapInfo map;
    if (buffer && s && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) &&
        ClipSizeAllowed(w, h) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int stride = w * 4; // BGRx rows, four-byte aligned already
        if (map.size >= static_cast<gsize>(stride) * static_cast<gsize>(h)) {
            // copy() detaches the picture from the mapped memory, which is unmapped below.
            frame = Frame{QImage(map.data, w, h, stride, QImage::Format_RGB32).copy(), 0};
            // Times from the clip's start, whatever its streams' own times begin at.
            GstClockTime pts = GST_BUFFER_PTS(buffer);
            if (const GstSegment* segment = gst_sample_get_segment(sample);
                segment && GST_CLOCK_TIME_IS_VALID(pts) && segment->format == GST_FORMAT_TIME) {
                pts = gst_segment_to_running_time(segment, GST_FORMAT_TIME, pts);
            }
            // A picture without a time is shown at the furthest end reached so far.
            frame->StartMs = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<int64_t>(pts / GST_MSECOND) : endMs_;
            const GstClockTime duration = GST_BUFFER_DURATION(buffer);
            // endMs_ is the furthest picture end seen so far. A picture at 1000 ms lasting 40 ms
            // raises it to 1040.
            endMs_ = std::max(endMs_, frame->StartMs + (GST_CLOCK_TIME_IS_VALID(duration)
                                                            ? static_cast<int64_t>(duration / GST_MSECOND)
                                                            : 0));
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    if (!frame) {
        // A picture that cannot be read ends the clip rather than the export.
        endMs_ = std::max(endMs_, durationMs_);
    }
    return frame;
}

// Releases the pipeline and clears the size. endMs_ is left as it is.
void GstClipDecoder::Close() {
    DropPipeline(pipeline_, sink_);
    size_.reset();
}

} // namespace tessaviro
