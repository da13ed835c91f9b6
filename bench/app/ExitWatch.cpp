// Watches a saver window: prints how long after a key press reaches the window the
// window is unmapped (the saver is gone from the screen), in milliseconds, as the X
// server delivers both events. Used by exit-latency.sh; not a test.
// Usage: tessaviro-exit-watch WINDOW-NAME
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Owns an xcb reply, which the library allocates with malloc, so it is released with std::free; a
// failed request leaves it null.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

std::string WindowName(xcb_connection_t* c, xcb_window_t w) {
    // Reads WM_NAME of any property type, at most 256 four-byte units (1024 bytes), and returns
    // its raw bytes, so a longer name is cut short and will not match.
    Reply<xcb_get_property_reply_t> p(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr),
        &std::free);
    // A failed reply reads as an empty name.
    if (!p) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(p.get())),
                       static_cast<size_t>(xcb_get_property_value_length(p.get())));
}

// The largest viewable top-level window with this name.
xcb_window_t FindWindow(xcb_connection_t* c, xcb_window_t root, const std::string& name) {
    // Only the root's direct children are searched; a failed query gives 0, which main reports as
    // no window.
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree) {
        return 0;
    }
    xcb_window_t best = 0;
    uint32_t bestArea = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // Each child costs two blocking round trips, for its attributes and its geometry.
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr),
            &std::free);
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr), &std::free);
        // Windows that are unmapped, or that sit under an unmapped ancestor, are skipped, as are
        // windows whose replies failed.
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || WindowName(c, children[i]) != name) {
            continue;
        }
        // Width and height are 16-bit, so the product fits: 3840 x 2160 gives 8294400. With the
        // strict comparison, the first of two equal areas wins.
        const uint32_t area = static_cast<uint32_t>(g->width) * g->height;
        if (area > bestArea) {
            best = children[i];
            bestArea = area;
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-NAME\n", argv[0]);
        return 2;
    }
    // SIGALRM's default action ends the process after 30 s, so a key press or unmap that never
    // comes cannot hang the caller.
    alarm(30);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t w = FindWindow(c, root, argv[1]);
    if (w == 0) {
        std::fprintf(stderr, "no window named %s\n", argv[1]);
        return 1;
    }
    // KeyPress is seen only when the server delivers the key to this window. StructureNotify
    // brings UnmapNotify and DestroyNotify.
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
    // The selection is flushed before "ready" goes out, so a key the caller sends after reading it
    // is not missed.
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);
    using Clock = std::chrono::steady_clock;
    Clock::time_point pressed;
    bool seenKey = false;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        // Masking the top bit folds events sent by SendEvent in with the server's own events.
        const uint8_t type = e->response_type & 0x7F;
        // The time is taken as this client receives the event, not from the event's server
        // timestamp.
        const Clock::time_point now = Clock::now();
        std::free(e);
        // Only the first key press starts the clock. An unmap or destroy before it is ignored.
        if (type == XCB_KEY_PRESS && !seenKey) {
            pressed = now;
            seenKey = true;
        } else if ((type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) && seenKey) {
            const double ms = std::chrono::duration<double, std::milli>(now - pressed).count();
            std::printf("%.1f\n", ms);
            xcb_disconnect(c);
            return 0;
        }
    }
    // xcb_wait_for_event returns null only when the connection fails.
    std::fprintf(stderr, "the X connection ended\n");
    return 1;
}
