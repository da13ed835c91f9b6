#include "media/GstMediaPlayer.h"

#include "media/ClipLimits.h"
#include "media/Log.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <mutex>
#include <optional>
#include <utility>

namespace tessaviro {

namespace {

// GStreamer is set up once per process, on the first player.
bool GstReady() {
    static const bool ready = [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            qCWarning(lcMedia) << "GStreamer cannot start:" << (error ? error->message : "unknown error");
            g_clear_error(&error);
            return false;
        }
        // autoaudiosink tries the sinks by rank until one opens a device. Where none
        // does (no sound card, a test machine), OpenAL's library writes errors to
        // stderr at every try; PipeWire, PulseAudio and ALSA cover the desktops.
        if (GstElementFactory* openal = gst_element_factory_find("openalsink")) {
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(openal), GST_RANK_NONE);
            gst_object_unref(openal);
        }
        return true;
    }();
    return ready;
}

// The decoded picture of one sample, copied out of GStreamer's buffer: a decoder's
// buffer pool may be small, and a frame kept for painting must not hold it.
QImage ToImage(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) {
        return {};
    }
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        return {};
    }
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    if (!ClipSizeAllowed(width, height)) {
        gst_video_frame_unmap(&frame);
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (!image.isNull()) {
        const auto* in = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const size_t row = static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::memcpy(image.scanLine(y), in + static_cast<ptrdiff_t>(y) * stride, row);
        }
    }
    gst_video_frame_unmap(&frame);
    return image;
}

// The size of the pictures a prerolled playbin decodes, and the size they are shown
// at: their pixels stretched by their aspect ratio, as a player shows them.
struct PictureSizes {
    int64_t DecodedWidth = 0;
    int64_t DecodedHeight = 0;
    VideoSize Shown;
};

std::optional<PictureSizes> VideoSizeOf(GstElement* playbin) {
    gint videos = 0;
    g_object_get(playbin, "n-video", &videos, nullptr);
    if (videos <= 0) {
        return std::nullopt;
    }
    GstPad* pad = nullptr;
    g_signal_emit_by_name(playbin, "get-video-pad", 0, &pad);
    if (!pad) {
        return std::nullopt;
    }
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    if (!caps) {
        return std::nullopt;
    }
    GstVideoInfo info;
    const bool ok = gst_video_info_from_caps(&info, caps);
    gst_caps_unref(caps);
    if (!ok || info.width <= 0 || info.height <= 0) {
        return std::nullopt;
    }
    int64_t width = info.width;
    if (info.par_n > 0 && info.par_d > 0 && info.par_n != info.par_d) {
        width = static_cast<int64_t>(
            gst_util_uint64_scale_int(static_cast<guint64>(info.width), info.par_n, info.par_d));
    }
    // A damaged header may claim any aspect ratio; the panel is placed with 32-bit
    // arithmetic.
    constexpr int64_t Largest = 65535;
    return PictureSizes{info.width, info.height,
                        VideoSize{static_cast<int32_t>(std::clamp<int64_t>(width, 1, Largest)),
                                  static_cast<int32_t>(std::min<int64_t>(info.height, Largest))}};
}

// The size in a caps event of raw video; nothing for other caps.
std::optional<std::pair<int, int>> CapsSize(GstCaps* caps) {
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    int w = 0;
    int h = 0;
    if (!s || !gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h)) {
        return std::nullopt;
    }
    return std::pair{w, h};
}

// An element from a name or launch line ("fakesink sync=false"); a chain of elements
// becomes one bin.
GstElement* MakeElement(const std::string& description) {
    GError* error = nullptr;
    GstElement* element = description.find('!') == std::string::npos
                              ? gst_parse_launch(description.c_str(), &error)
                              : gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    if (error) {
        qCWarning(lcMedia) << "audio output" << description.c_str() << ":" << error->message;
        g_clear_error(&error);
    }
    return element;
}

void SetSyncIfAny(GstElement* element, bool sync) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "sync")) {
        g_object_set(element, "sync", sync ? TRUE : FALSE, nullptr);
    }
}

} // namespace

// One opened file: its pipeline, and what its streaming threads hand to the main
// thread. The streaming threads end when the pipeline goes to NULL, before this goes.
struct GstMediaPlayer::Stream {
    GstMediaPlayer* owner = nullptr;
    uint64_t generation = 0;
    GstElement* playbin = nullptr;
    // An error came before Play.
    bool failed = false;
    // An element posted an error (set on a streaming thread).
    std::atomic<bool> errorPosted = false;
    // The pictures are larger than a clip may be (set on a streaming thread).
    std::atomic<bool> tooLarge = false;

    // The newest decoded frame not yet taken by the main thread; one at most.
    std::mutex lock;
    QImage latest;
    bool framePosted = false;

    ~Stream() {
        if (!playbin) {
            return;
        }
        gst_element_set_state(playbin, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(playbin);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(playbin);
    }
};

GstMediaPlayer::GstMediaPlayer(GstPlayerOptions options)
    : options_(std::move(options)), mailbox_(std::make_unique<QObject>()) {}

GstMediaPlayer::~GstMediaPlayer() {
    Close();
}

bool GstMediaPlayer::Open(const std::string& file) {
    Close();
    if (!GstReady()) {
        return false;
    }
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(file.c_str(), &error);
    if (!uri) {
        qCInfo(lcMedia) << "cannot name" << file.c_str() << ":" << (error ? error->message : "");
        g_clear_error(&error);
        return false;
    }
    auto stream = std::make_unique<Stream>();
    stream->owner = this;
    stream->generation = ++generation_;
    stream->playbin = gst_element_factory_make("playbin", nullptr);
    if (!stream->playbin) {
        g_free(uri);
        qCWarning(lcMedia) << "GStreamer has no playbin: is gstreamer1.0-plugins-base installed?";
        return false;
    }
    gst_object_ref_sink(stream->playbin);
    g_object_set(stream->playbin, "uri", uri, nullptr);
    g_free(uri);

    if (GstElement* audio = MakeElement(options_.AudioSink)) {
        if (!options_.Realtime) {
            SetSyncIfAny(audio, false);
        }
        g_object_set(stream->playbin, "audio-sink", audio, nullptr);
    }
    GstElement* video = gst_element_factory_make("appsink", nullptr);
    if (video) {
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx"); // QImage::Format_RGB32 in memory
        g_object_set(video, "caps", caps, "sync", options_.Realtime ? TRUE : FALSE, "max-buffers", 2u,
                     nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks = {};
        callbacks.new_sample = [](GstAppSink* sink, gpointer data) {
            if (static_cast<Stream*>(data)->tooLarge) {
                return GST_FLOW_ERROR;
            }
            GstSample* sample = gst_app_sink_pull_sample(sink);
            if (!sample) {
                return GST_FLOW_EOS;
            }
            QImage frame = ToImage(sample);
            gst_sample_unref(sample);
            if (!frame.isNull()) {
                FrameDecoded(*static_cast<Stream*>(data), std::move(frame));
            }
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(video), &callbacks, stream.get(), nullptr);
        // The size is known from the first caps, before any picture of that size is
        // converted for us: a clip claiming a giant picture fails there (at Open, or
        // as a failed end when its size changes while it plays). The caps are dropped,
        // so the sink never takes the pictures that follow.
        GstPad* pad = gst_element_get_static_pad(video, "sink");
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
            [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
                GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
                if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) {
                    return GST_PAD_PROBE_OK;
                }
                GstCaps* caps = nullptr;
                gst_event_parse_caps(event, &caps);
                const auto size = CapsSize(caps);
                if (!size || ClipSizeAllowed(size->first, size->second)) {
                    return GST_PAD_PROBE_OK;
                }
                static_cast<Stream*>(data)->tooLarge = true;
                GstObject* sink = gst_pad_get_parent(pad);
                GError* error = g_error_new(GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT,
                                            "picture of %d x %d pixels is larger than a clip may be",
                                            size->first, size->second);
                gst_element_post_message(GST_ELEMENT(sink), gst_message_new_error(sink, error, nullptr));
                g_error_free(error);
                gst_object_unref(sink);
                return GST_PAD_PROBE_DROP;
            },
            stream.get(), nullptr);
        gst_object_unref(pad);
        g_object_set(stream->playbin, "video-sink", video, nullptr);
    }

    // Messages are handled where they are posted, on GStreamer's threads: the Qt event
    // loop runs no GLib main context that a bus watch could use. Only ends and
    // errors matter; they go to the main thread tagged with this file's generation.
    GstBus* bus = gst_element_get_bus(stream->playbin);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) {
            auto* s = static_cast<Stream*>(data);
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_EOS:
                s->owner->Post(s->generation, Event::End);
                break;
            case GST_MESSAGE_ERROR: {
                GError* err = nullptr;
                gchar* debug = nullptr;
                gst_message_parse_error(message, &err, &debug);
                qCInfo(lcMedia) << "error from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << ":"
                                << (err ? err->message : "") << (debug ? debug : "");
                g_clear_error(&err);
                g_free(debug);
                s->errorPosted = true;
                s->owner->Post(s->generation, Event::Error);
                break;
            }
            default:
                break;
            }
            // A handler that drops a message owns it. Kept, every message would hold its
            // source element, and so the whole pipeline of every file ever opened (with
            // the descriptors of its buses).
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        stream.get(), nullptr);
    gst_object_unref(bus);

    // Ready to play once paused with the first data through (ASYNC_DONE): then the
    // format is known, the picture's size too. A wait may end early with FAILURE when
    // the pipeline's state was recommitted meanwhile (autoaudiosink picking its sink
    // does that now and then) although nothing failed: only an element's error is a
    // real failure, so without one the wait goes on, a few times at most.
    gst_element_set_state(stream->playbin, GST_STATE_PAUSED);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.OpenTimeoutMs);
    GstStateChangeReturn ready = GST_STATE_CHANGE_FAILURE;
    for (int wait = 0; wait < 10; ++wait) {
        const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                                   deadline - std::chrono::steady_clock::now());
        ready = gst_element_get_state(
            stream->playbin, nullptr, nullptr,
            static_cast<GstClockTime>(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count()));
        if (ready != GST_STATE_CHANGE_FAILURE || stream->errorPosted) {
            break;
        }
    }
    const std::optional<PictureSizes> sizes = VideoSizeOf(stream->playbin);
    if (stream->tooLarge || (sizes && !ClipSizeAllowed(sizes->DecodedWidth, sizes->DecodedHeight))) {
        qCInfo(lcMedia) << "cannot open" << file.c_str() << "(its picture is larger than a clip may be)";
        return false;
    }
    if (ready == GST_STATE_CHANGE_FAILURE || ready == GST_STATE_CHANGE_ASYNC) {
        qCInfo(lcMedia) << "cannot open" << file.c_str()
                        << (ready == GST_STATE_CHANGE_ASYNC ? "(not ready in time)" : "");
        return false; // the stream goes to NULL as it goes
    }
    if (sizes) {
        size_ = sizes->Shown;
    }
    stream_ = std::move(stream);
    file_ = file;
    return true;
}

void GstMediaPlayer::Close() {
    playing_ = false;
    onEnd_ = nullptr;
    // Down to NULL, never READY: every streaming thread has ended when this returns.
    // An end it had already posted carries the old generation and is ignored.
    stream_.reset();
    file_.clear();
    size_.reset();
}

void GstMediaPlayer::Play(std::function<void(PlaybackEnd)> onEnd) {
    if (!stream_) {
        return;
    }
    onEnd_ = std::move(onEnd);
    playing_ = true;
    if (stream_->failed ||
        gst_element_set_state(stream_->playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Reported like every end: later, from the event loop.
        Post(stream_->generation, Event::Error);
    }
}

void GstMediaPlayer::SetPaused(bool paused) {
    if (stream_ && playing_ && !stream_->failed) {
        gst_element_set_state(stream_->playbin, paused ? GST_STATE_PAUSED : GST_STATE_PLAYING);
    }
}

void GstMediaPlayer::Post(uint64_t generation, Event event) {
    QMetaObject::invokeMethod(
        mailbox_.get(), [this, generation, event] { OnEvent(generation, event); }, Qt::QueuedConnection);
}

void GstMediaPlayer::OnEvent(uint64_t generation, Event event) {
    if (!stream_ || stream_->generation != generation) {
        return; // from a file closed since
    }
    if (!playing_) {
        if (event == Event::Error) {
            stream_->failed = true;
        }
        return;
    }
    if (event == Event::End) {
        // appsink posts its end only once every frame has been taken: the last one is
        // on its way, ahead of this report.
        Report(PlaybackEnd::Finished);
    } else {
        Report(PlaybackEnd::Failed);
    }
}

void GstMediaPlayer::Report(PlaybackEnd end) {
    playing_ = false;
    auto onEnd = std::move(onEnd_);
    onEnd_ = nullptr;
    if (onEnd) {
        onEnd(end);
    }
}

void GstMediaPlayer::FrameDecoded(Stream& stream, QImage frame) {
    bool post = false;
    {
        std::lock_guard<std::mutex> hold(stream.lock);
        // A frame the main thread has not taken yet is replaced: a busy main thread
        // skips frames instead of queueing them.
        stream.latest = std::move(frame);
        post = !stream.framePosted;
        stream.framePosted = true;
    }
    if (post) {
        GstMediaPlayer* owner = stream.owner;
        const uint64_t generation = stream.generation;
        QMetaObject::invokeMethod(
            owner->mailbox_.get(), [owner, generation] { owner->DeliverFrame(generation); },
            Qt::QueuedConnection);
    }
}

void GstMediaPlayer::DeliverFrame(uint64_t generation) {
    if (!stream_ || stream_->generation != generation) {
        return;
    }
    QImage frame;
    {
        std::lock_guard<std::mutex> hold(stream_->lock);
        frame = std::move(stream_->latest);
        stream_->latest = QImage();
        stream_->framePosted = false;
    }
    if (sink_ && !frame.isNull()) {
        ++framesShown_;
        sink_->ShowFrame(frame);
    }
}

} // namespace tessaviro
