/*
 * Detects idleness on X through the SYNC extension's IDLETIME counter. Start connects, finds the
 * counter and creates one alarm that triggers once the idle time reaches idleAfter_ milliseconds.
 * ReadEvents drains the connection's events when its socket becomes readable. On each matching
 * alarm event it flips idle_, lets Arm turn the same alarm to the opposite condition, and emits
 * BecameIdle or BecameActive. A broken connection emits Lost, and Fail undoes a half-done Start.
 * XScreenSaverDaemonOn separately opens a short-lived connection to look for a window carrying
 * _SCREENSAVER_VERSION.
 */
#include "X11IdleSource.h"

#include "Backends.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/sync.h>
#include <xcb/xcb.h>

namespace tessaviro::idle {

namespace {

// Replies from xcb are malloc'd and freed with free. A null reply, from a failed request, gives an
// empty pointer.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply) {
    return Reply<T>(reply, &std::free);
}

// Splits a 64-bit value into SYNC's signed high and unsigned low halves: 600000 gives hi 0, lo
// 600000; 2^32 + 5 gives hi 1, lo 5.
xcb_sync_int64_t SyncValue(int64_t value) {
    return {static_cast<int32_t>(value >> 32), static_cast<uint32_t>(value & 0xffffffff)};
}

// hi goes through uint32_t before the shift, so its sign bit cannot spread over the other bits
// before the OR with lo.
int64_t FromSyncValue(const xcb_sync_int64_t& value) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(value.hi)) << 32) | value.lo);
}

// The IDLETIME counter in a list of system counters, or 0. Each entry is a counter (4
// bytes), its resolution (8), its name's length (2) and its name, padded to 4 bytes.
// Read by hand: libxcb's iterator steps by the C struct's size, 16 bytes with its
// padding, not by the 14 the entry takes on the wire, and misreads every entry after
// the first.
uint32_t IdleTimeCounter(const xcb_sync_list_system_counters_reply_t& reply) {
    // The entries start right after the reply's fixed part. reply.length counts the 4-byte words
    // past the first 32 bytes, which marks where the data ends.
    const auto* begin = reinterpret_cast<const uint8_t*>(&reply);
    const uint8_t* at = begin + sizeof reply;
    const uint8_t* const end = begin + 32 + static_cast<size_t>(reply.length) * 4;
    constexpr size_t kHeader = 14;
    // Stops after counters_len entries, or sooner when not even an entry's header still fits.
    for (uint32_t i = 0; i < reply.counters_len && at + kHeader <= end; ++i) {
        uint32_t counter = 0;
        uint16_t nameLength = 0;
        std::memcpy(&counter, at, sizeof counter);
        // The name's length sits at offset 12: after the counter (4 bytes) and the resolution (8).
        std::memcpy(&nameLength, at + 12, sizeof nameLength);
        if (at + kHeader + nameLength > end) {
            break;
        }
        if (QByteArray::fromRawData(reinterpret_cast<const char*>(at + kHeader), nameLength) == "IDLETIME") {
            return counter;
        }
        // Rounded up to a multiple of 4: a name of 8 bytes gives 14 + 8 = 22, so the next entry
        // starts 24 bytes on.
        at += (kHeader + nameLength + 3) & ~size_t(3);
    }
    return 0;
}

// An empty argument falls back to $DISPLAY, which may itself be empty.
QByteArray DisplayName(const QByteArray& display) {
    return display.isEmpty() ? qgetenv("DISPLAY") : display;
}

// The version string a window carries in _SCREENSAVER_VERSION, if it does.
std::optional<QString> VersionOn(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom) {
    // Up to 16 units of 4 bytes, any type; a window without the property answers with type NONE.
    const auto property = Own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 16), nullptr));
    if (!property || property->type == XCB_NONE) {
        return std::nullopt;
    }
    const int length = xcb_get_property_value_length(property.get());
    QString version = QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(property.get())),
                                          std::max(length, 0));
    // Cut at the first NUL, since the value may carry a C string's terminator.
    version.truncate(version.indexOf(QChar(0)) < 0 ? version.size() : version.indexOf(QChar(0)));
    return version.trimmed();
}

} // namespace

X11IdleSource::X11IdleSource(QByteArray display, QObject* parent)
    : IdleSource(parent), display_(DisplayName(display)) {}

// The notifier goes first, so nothing watches the socket of a closed connection. The alarm is
// destroyed, and flushed out, only while the connection still works.
X11IdleSource::~X11IdleSource() {
    notifier_.reset();
    if (connection_ != nullptr) {
        if (alarm_ != 0 && !xcb_connection_has_error(connection_)) {
            xcb_sync_destroy_alarm(connection_, alarm_);
            xcb_flush(connection_);
        }
        xcb_disconnect(connection_);
    }
}

QString X11IdleSource::Name() const {
    return QStringLiteral("x11");
}

QString X11IdleSource::Problem() const {
    return problem_;
}

// Leaves the object as it was before Start and always returns false, so each failing step can
// simply return Fail(...).
bool X11IdleSource::Fail(const QString& problem) {
    problem_ = problem;
    notifier_.reset();
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    alarm_ = 0;
    return false;
}

bool X11IdleSource::Start(std::chrono::milliseconds idleAfter) {
    if (display_.isEmpty()) {
        return Fail(QStringLiteral("DISPLAY is not set"));
    }
    const QString name = QString::fromLocal8Bit(display_);
    // xcb_connect hands back a connection object even when it fails; has_error tells, and Fail
    // disconnects it.
    connection_ = xcb_connect(display_.constData(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        return Fail(QStringLiteral("cannot open the X display %1").arg(name));
    }
    const xcb_query_extension_reply_t* sync = xcb_get_extension_data(connection_, &xcb_sync_id);
    if (sync == nullptr || !sync->present) {
        return Fail(QStringLiteral("the X server on %1 has no SYNC extension").arg(name));
    }
    // The SYNC protocol has its version agreed on before the other requests.
    const auto version = Own(xcb_sync_initialize_reply(
        connection_, xcb_sync_initialize(connection_, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION),
        nullptr));
    if (!version) {
        return Fail(QStringLiteral("the X server on %1 refused its SYNC extension").arg(name));
    }
    const auto counters = Own(xcb_sync_list_system_counters_reply(
        connection_, xcb_sync_list_system_counters(connection_), nullptr));
    if (!counters) {
        return Fail(QStringLiteral("the X server on %1 lists no SYNC counters").arg(name));
    }
    counter_ = IdleTimeCounter(*counters);
    if (counter_ == 0) {
        return Fail(QStringLiteral("the X server on %1 has no IDLETIME counter").arg(name));
    }

    // At least 1 ms: with a threshold of 0, the active condition would wait for an idle time of
    // -1, which never comes.
    idleAfter_ = std::max<int64_t>(idleAfter.count(), 1);
    idle_ = false;
    alarm_ = xcb_generate_id(connection_);
    // Absolute value idleAfter_ and a positive comparison: the alarm triggers when IDLETIME >=
    // idleAfter_. The delta of 0 keeps the threshold where it is, and events = 1 asks for
    // notifications.
    const xcb_sync_create_alarm_value_list_t alarm{counter_,
                                                   XCB_SYNC_VALUETYPE_ABSOLUTE,
                                                   SyncValue(idleAfter_),
                                                   XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON,
                                                   SyncValue(0),
                                                   1};
    const uint32_t mask = XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE |
                          XCB_SYNC_CA_TEST_TYPE | XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS;
    // A checked request, so a refusal shows up here instead of as a later asynchronous error.
    if (const auto error = Own(xcb_request_check(
            connection_, xcb_sync_create_alarm_aux_checked(connection_, alarm_, mask, &alarm)))) {
        alarm_ = 0;
        return Fail(QStringLiteral("the X server on %1 refused an idle alarm (error %2)")
                        .arg(name)
                        .arg(error->error_code));
    }
    // The alarm notification's event code, offset from the extension's first event.
    alarmNotify_ = static_cast<uint8_t>(sync->first_event + XCB_SYNC_ALARM_NOTIFY);

    // Data arriving on xcb's socket wakes ReadEvents.
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11IdleSource::ReadEvents);
    // The round trips above may already have read an event off the socket, where the
    // notifier will not see it.
    QMetaObject::invokeMethod(this, &X11IdleSource::ReadEvents, Qt::QueuedConnection);
    return true;
}

// Worked case with idleAfter_ 600000: while active, the alarm waits for IDLETIME >= 600000. Once
// idle, it waits for IDLETIME <= 599999, which the reset to 0 on input satisfies. Only the value
// and the test type change. Not flushed here: callers flush.
void X11IdleSource::Arm() {
    // Comparisons, not transitions: an alarm armed when its condition already holds
    // triggers at once, so input between an event and this request is not missed.
    // Triggered with a zero delta, the alarm rests until it is changed again.
    const xcb_sync_change_alarm_value_list_t change{
        0,
        0,
        SyncValue(idle_ ? idleAfter_ - 1 : idleAfter_),
        static_cast<uint32_t>(idle_ ? XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON
                                    : XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON),
        SyncValue(0),
        1};
    xcb_sync_change_alarm_aux(connection_, alarm_, XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE, &change);
}

void X11IdleSource::ReadEvents() {
    if (connection_ == nullptr) {
        return;
    }
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
        const auto event = Own(raw);
        // The high bit only marks an event sent by a client, so it is masked out before comparing.
        if ((event->response_type & 0x7f) != alarmNotify_) {
            continue;
        }
        const auto* notify = reinterpret_cast<const xcb_sync_alarm_notify_event_t*>(event.get());
        if (notify->alarm != alarm_) {
            continue;
        }
        // Each alarm value belongs to one of the two conditions; an event for the
        // condition no longer armed is an old one and says nothing new.
        const int64_t value = FromSyncValue(notify->alarm_value);
        // The idle condition's events carry idleAfter_, the active condition's carry idleAfter_ -
        // 1; each is accepted only in the state that armed it.
        if (!idle_ && value == idleAfter_) {
            idle_ = true;
            Arm();
            // Sent before the signal, so the rearmed alarm reaches the server whatever the
            // handlers do.
            xcb_flush(connection_);
            emit BecameIdle();
        } else if (idle_ && value == idleAfter_ - 1) {
            idle_ = false;
            Arm();
            xcb_flush(connection_);
            emit BecameActive();
        }
    }
    // xcb_poll_for_event returns null both when the queue is empty and when the connection broke;
    // this check tells them apart. The notifier is dropped so a dead socket stops waking this.
    if (xcb_connection_has_error(connection_)) {
        notifier_.reset();
        emit Lost(QStringLiteral("lost the X display %1").arg(QString::fromLocal8Bit(display_)));
    }
}

// A connection of its own, closed by the unique_ptr on every return. It gives nullopt without a
// display, without a connection, when the atom was never interned, or when no window looked at
// carries it.
std::optional<QString> XScreenSaverDaemonOn(const QByteArray& displayName) {
    const QByteArray display = DisplayName(displayName);
    if (display.isEmpty()) {
        return std::nullopt;
    }
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(c, &xcb_disconnect);
    if (xcb_connection_has_error(c)) {
        return std::nullopt;
    }
    static constexpr char kAtom[] = "_SCREENSAVER_VERSION";
    // only_if_exists = 1: the atom is looked up, never created, so NONE means no client has named
    // it.
    const auto atom = Own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kAtom - 1, kAtom), nullptr));
    if (!atom || atom->atom == XCB_NONE) {
        return std::nullopt; // no client ever named it
    }
    // Only the first screen's root and its direct children are looked at.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (std::optional<QString> version = VersionOn(c, root, atom->atom)) {
        return version;
    }
    // The daemon itself marks a window of its own, a child of the root.
    const auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) {
        return std::nullopt;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (std::optional<QString> version = VersionOn(c, children[i], atom->atom)) {
            return version;
        }
    }
    return std::nullopt;
}

// A default-constructed source, whose display comes from $DISPLAY.
std::unique_ptr<IdleSource> MakeX11IdleSource() {
    return std::make_unique<X11IdleSource>();
}

} // namespace tessaviro::idle
