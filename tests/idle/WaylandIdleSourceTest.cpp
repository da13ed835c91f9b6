// The Wayland idle source against a compositor of the test's own (libwayland-server on
// a thread of its own), which offers what each case needs and sends the idle events
// when the test says so; and against a real sway (Debian 12's offers only
// org_kde_kwin_idle), where it is installed and the tests may start it as another user.
#include "Backends.h"
#include "IdleTestApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wayland-server.h>

extern "C" {
// The protocols' interface tables, from the backend's generated code.
extern const wl_interface ext_idle_notifier_v1_interface;
extern const wl_interface ext_idle_notification_v1_interface;
extern const wl_interface org_kde_kwin_idle_interface;
extern const wl_interface org_kde_kwin_idle_timeout_interface;
}

namespace tessaviro::idle {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until pred() holds or the time is up.
bool SpinUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    // pred is checked before the deadline, so a condition that already holds returns true even
    // with no time left; otherwise false comes at the limit. Each wait for events is capped at 20
    // ms, so the clock is checked often.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void Spin(std::chrono::milliseconds time) {
    // The predicate never holds, so events are processed for the whole time; tests use this to
    // catch signals that should not come.
    SpinUntil([] { return false; }, time);
}

// What a source said, in order: "idle" and "active".
struct Recorder {
    // Besides "idle" and "active" it records "lost" when the source loses its compositor. The
    // connections use lambdas that capture this, so the Recorder must outlive the signals it
    // hears.
    explicit Recorder(IdleSource& source) {
        QObject::connect(&source, &IdleSource::BecameIdle, [this] { said.push_back("idle"); });
        QObject::connect(&source, &IdleSource::BecameActive, [this] { said.push_back("active"); });
        QObject::connect(&source, &IdleSource::Lost, [this] { said.push_back("lost"); });
    }
    std::vector<std::string> said;
};

// A compositor that offers a seat and the idle protocols a case asks for, and sends
// the idle events on demand. Every protocol call runs on its own thread; the test
// hands it work through Run.
class FakeCompositor {
public:
    // By default only a seat is offered; the test cases give the flags in the order seat, ext,
    // kde.
    struct Offer {
        bool seat = true;
        bool ext = false;
        bool kde = false;
    };
    // One idle notification a client asked for.
    struct Watch {
        // protocol is the interface's name, and timeout is the value the client sent, in
        // milliseconds: Start(90s) arrives as 90000.
        std::string protocol;
        uint32_t timeout = 0;
        wl_resource* resource = nullptr;
    };

    // The socket is bound here and handed to libwayland with wl_display_add_socket_fd, so clients
    // can reach the absolute path put into WAYLAND_DISPLAY. The globals and the wake fd are set up
    // before the thread starts, so the thread sees them complete.
    FakeCompositor(Offer offer, const QString& socketPath) : socketPath_(socketPath) {
        display_ = wl_display_create();
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath.toLocal8Bit();
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.constData());
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 8) != 0 || wl_display_add_socket_fd(display_, listener) != 0) {
            // A failed bind marks the test failed, but the compositor still runs with no socket,
            // and the client's Start fails in turn.
            ADD_FAILURE() << "the test compositor cannot listen on " << path.constData();
            ::close(listener);
        }
        if (offer.seat) {
            wl_global_create(display_, &wl_seat_interface, 1, this, &BindSeat);
        }
        if (offer.ext) {
            wl_global_create(display_, &ext_idle_notifier_v1_interface, 1, this, &BindExt);
        }
        if (offer.kde) {
            wl_global_create(display_, &org_kde_kwin_idle_interface, 1, this, &BindKde);
        }
        // The event loop below waits with no timeout, so this eventfd is what wakes it for work
        // queued by Run and for the stop in GoAway.
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        wl_event_loop_add_fd(wl_display_get_event_loop(display_), wake_, WL_EVENT_READABLE, &OnWake, this);
        // Each pass dispatches whatever is ready, client requests or queued work, then flushes the
        // events that work posted. running_ is read only on this thread, because only queued work
        // changes it.
        thread_ = std::thread([this] {
            while (running_) {
                wl_event_loop_dispatch(wl_display_get_event_loop(display_), -1);
                wl_display_flush_clients(display_);
            }
        });
    }
    ~FakeCompositor() { GoAway(); }

    // Runs work on the compositor's thread and waits for it.
    void Run(std::function<void()> work) {
        if (!thread_.joinable()) {
            return;
        }
        std::promise<void> done;
        {
            const std::lock_guard lock(mutex_);
            work_.push_back([&] {
                work();
                done.set_value();
            });
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
        done.get_future().wait();
    }

    // watches_ belongs to the compositor's thread, so the copy is taken there.
    std::vector<Watch> Watches() {
        std::vector<Watch> copy;
        Run([&] { copy = watches_; });
        return copy;
    }
    // Sends idled (ext) or idle (KDE), opcode 0, or resumed, opcode 1, to every watch.
    void SendToAll(uint32_t opcode) {
        Run([&] {
            for (const Watch& w : watches_) {
                wl_resource_post_event(w.resource, opcode);
            }
        });
    }
    // The compositor ends: every client's connection closes.
    void GoAway() {
        if (!thread_.joinable()) {
            return;
        }
        // The flag is set by queued work, so the loop stops after its current pass. Destroying the
        // clients then closes every connection, which the client sees as a hangup. Unlinking the
        // socket lets the next case bind the same path.
        Run([this] { running_ = false; });
        thread_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
        ::close(wake_);
        ::unlink(socketPath_.toLocal8Bit().constData());
    }

private:
    static FakeCompositor& Of(wl_resource* resource) {
        return *static_cast<FakeCompositor*>(wl_resource_get_user_data(resource));
    }
    // One read empties the eventfd's counter however many Run calls wrote to it. The queue is
    // swapped out under the lock and run without it, so the test thread can queue more work
    // meanwhile.
    static int OnWake(int fd, uint32_t, void* data) {
        auto* self = static_cast<FakeCompositor*>(data);
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
        std::vector<std::function<void()>> work;
        {
            const std::lock_guard lock(self->mutex_);
            work.swap(self->work_);
        }
        for (auto& w : work) {
            w();
        }
        return 0;
    }
    static void Destroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
    // The resource's destroy handler removes its watch whether the client destroyed it or
    // disconnected, so SendToAll never posts to a freed resource.
    void AddWatch(wl_client* client, const wl_interface& interface, const void* implementation, uint32_t id,
                  uint32_t timeout) {
        wl_resource* r = wl_resource_create(client, &interface, 1, id);
        wl_resource_set_implementation(r, implementation, this, [](wl_resource* gone) {
            auto& watches = Of(gone).watches_;
            std::erase_if(watches, [gone](const Watch& w) { return w.resource == gone; });
        });
        watches_.push_back({interface.name, timeout, r});
    }

    // The requests of each interface, in the protocol's order.
    struct NotifierRequests {
        void (*destroy)(wl_client*, wl_resource*);
        void (*get_idle_notification)(wl_client*, wl_resource*, uint32_t, uint32_t, wl_resource*);
    };
    struct NotificationRequests {
        void (*destroy)(wl_client*, wl_resource*);
    };
    struct KdeIdleRequests {
        void (*get_idle_timeout)(wl_client*, wl_resource*, uint32_t, wl_resource*, uint32_t);
    };
    struct KdeTimeoutRequests {
        void (*release)(wl_client*, wl_resource*);
        void (*simulate_user_activity)(wl_client*, wl_resource*);
    };
    static constexpr NotificationRequests ExtNotification{&Destroy};
    // simulate_user_activity is accepted and ignored.
    static constexpr KdeTimeoutRequests KdeTimeout{&Destroy, [](wl_client*, wl_resource*) {}};
    static constexpr NotifierRequests ExtNotifier{
        &Destroy, [](wl_client* client, wl_resource* notifier, uint32_t id, uint32_t timeout, wl_resource*) {
            Of(notifier).AddWatch(client, ext_idle_notification_v1_interface, &ExtNotification, id, timeout);
        }};
    static constexpr KdeIdleRequests KdeIdle{
        [](wl_client* client, wl_resource* idle, uint32_t id, wl_resource*, uint32_t timeout) {
            Of(idle).AddWatch(client, org_kde_kwin_idle_timeout_interface, &KdeTimeout, id, timeout);
        }};

    // The seat has no requests of its own and reports only a keyboard, so a client that needs a
    // seat finds one.
    static void BindSeat(wl_client* client, void* data, uint32_t, uint32_t id) {
        wl_resource* r = wl_resource_create(client, &wl_seat_interface, 1, id);
        wl_resource_set_implementation(r, nullptr, data, nullptr);
        wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_KEYBOARD);
    }
    static void BindExt(wl_client* client, void* data, uint32_t, uint32_t id) {
        wl_resource* r = wl_resource_create(client, &ext_idle_notifier_v1_interface, 1, id);
        wl_resource_set_implementation(r, &ExtNotifier, data, nullptr);
    }
    static void BindKde(wl_client* client, void* data, uint32_t, uint32_t id) {
        wl_resource* r = wl_resource_create(client, &org_kde_kwin_idle_interface, 1, id);
        wl_resource_set_implementation(r, &KdeIdle, data, nullptr);
    }

    QString socketPath_;
    wl_display* display_ = nullptr;
    int wake_ = -1;
    std::thread thread_;
    bool running_ = true; // the compositor's thread's own
    std::mutex mutex_;
    std::vector<std::function<void()>> work_;
    std::vector<Watch> watches_; // the compositor's thread's own
};

class WaylandIdleSourceTest : public ::testing::Test {
protected:
    // WAYLAND_DISPLAY holds an absolute path, which the client uses as it stands.
    void SetUp() override {
        testing::EnsureApplication();
        ASSERT_TRUE(dir_.isValid());
        socket_ = dir_.filePath("wayland-test");
        // A full path: the connection does not depend on XDG_RUNTIME_DIR.
        qputenv("WAYLAND_DISPLAY", socket_.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("WAYLAND_DISPLAY"); }

    QTemporaryDir dir_;
    QString socket_;
};

// The case with both protocols requires the ext protocol. Whichever protocol is used, the watch's
// timeout is the idle time in milliseconds.
TEST_F(WaylandIdleSourceTest, TheNewerProtocolIsPreferredAndEachIdlePeriodIsToldOnce) {
    struct Case {
        FakeCompositor::Offer offer;
        const char* used;
    };
    const Case cases[] = {
        {{true, true, true}, "ext_idle_notification_v1"},
        {{true, true, false}, "ext_idle_notification_v1"},
        {{true, false, true}, "org_kde_kwin_idle_timeout"},
    };
    for (const Case& c : cases) {
        FakeCompositor compositor(c.offer, socket_);
        const std::unique_ptr<IdleSource> source = MakeWaylandIdleSource();
        ASSERT_TRUE(source);
        EXPECT_EQ(source->Name(), "wayland");
        Recorder recorder(*source);
        ASSERT_TRUE(source->Start(90s)) << source->Problem().toStdString();
        ASSERT_TRUE(SpinUntil([&] { return compositor.Watches().size() == 1; }, 5s)) << c.used;
        const FakeCompositor::Watch watch = compositor.Watches().front();
        EXPECT_EQ(watch.protocol, c.used);
        EXPECT_EQ(watch.timeout, 90000u);

        // Opcode 0 is the idle event in both protocols.
        compositor.SendToAll(0);
        ASSERT_TRUE(SpinUntil([&] { return !recorder.said.empty(); }, 5s)) << c.used;
        // A compositor that repeats itself does not make a second idle period.
        compositor.SendToAll(0);
        compositor.SendToAll(1);
        compositor.SendToAll(1);
        compositor.SendToAll(0);
        ASSERT_TRUE(SpinUntil([&] { return recorder.said.size() >= 3; }, 5s)) << c.used;
        Spin(100ms);
        EXPECT_EQ(recorder.said, (std::vector<std::string>{"idle", "active", "idle"})) << c.used;
        EXPECT_TRUE(source->Problem().isEmpty());
    }
}

// Start fails and Problem names every missing global: both idle protocols when only a seat is
// offered, and wl_seat when the seat is missing.
TEST_F(WaylandIdleSourceTest, WithoutAnIdleProtocolOrASeatStartSaysWhatIsMissing) {
    struct Case {
        FakeCompositor::Offer offer;
        std::vector<const char*> named;
    };
    const Case cases[] = {
        {{true, false, false}, {"ext_idle_notifier_v1", "org_kde_kwin_idle"}},
        {{false, true, true}, {"wl_seat"}},
    };
    for (const Case& c : cases) {
        FakeCompositor compositor(c.offer, socket_);
        const std::unique_ptr<IdleSource> source = MakeWaylandIdleSource();
        EXPECT_FALSE(source->Start(5s));
        for (const char* name : c.named) {
            EXPECT_TRUE(source->Problem().contains(name)) << source->Problem().toStdString();
        }
    }
}

TEST_F(WaylandIdleSourceTest, WithoutACompositorStartFailsAndNamesTheDisplay) {
    const std::unique_ptr<IdleSource> source = MakeWaylandIdleSource();
    // With nothing bound to the path, Problem names the socket path. With the variable unset, it
    // names WAYLAND_DISPLAY.
    EXPECT_FALSE(source->Start(5s)); // nothing listens on the socket
    EXPECT_TRUE(source->Problem().contains(socket_)) << source->Problem().toStdString();
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(source->Start(5s));
    EXPECT_TRUE(source->Problem().contains("WAYLAND_DISPLAY")) << source->Problem().toStdString();
}

TEST_F(WaylandIdleSourceTest, ACompositorThatGoesAwayIsSaidOnceWithItsProblem) {
    FakeCompositor compositor({true, true, false}, socket_);
    const std::unique_ptr<IdleSource> source = MakeWaylandIdleSource();
    Recorder recorder(*source);
    ASSERT_TRUE(source->Start(1s));
    ASSERT_TRUE(SpinUntil([&] { return compositor.Watches().size() == 1; }, 5s));
    compositor.SendToAll(0);
    ASSERT_TRUE(SpinUntil([&] { return recorder.said.size() == 1; }, 5s));
    // The compositor is closed while the session is idle. The source reports it once, as "lost"
    // with no "active" before it, and Problem explains why.
    compositor.GoAway();
    ASSERT_TRUE(SpinUntil([&] { return !source->Problem().isEmpty(); }, 5s));
    EXPECT_TRUE(source->Problem().contains("lost the Wayland compositor")) << source->Problem().toStdString();
    Spin(100ms);
    EXPECT_EQ(recorder.said, (std::vector<std::string>{"idle", "lost"}));
}

// A real compositor: sway as the unprivileged test user (it refuses root), started
// by the checks' own helper, idle after a second without input, active again at a key
// pressed through the virtual keyboard protocol (wtype).
class WaylandIdleSourceSwayTest : public ::testing::Test {
protected:
    // Each missing requirement skips rather than fails: the sanitizer build flag, any of the three
    // tools, root, or a test user that cannot be made.
    void SetUp() override {
#ifdef TESSAVIRO_NO_COMPOSITOR_TESTS
        GTEST_SKIP() << "no real compositor in the sanitizer build";
#endif
        testing::EnsureApplication();
        for (const char* tool : {"sway", "wtype", "setpriv"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                GTEST_SKIP() << tool << " is missing";
            }
        }
        if (::getuid() != 0) {
            GTEST_SKIP() << "needs root to start sway as the test user " << User;
        }
        // useradd runs only when `id -u` finds no such user.
        if (QProcess::execute("id", {"-u", User}) != 0 &&
            QProcess::execute("useradd", {"--system", "--user-group", "--no-create-home", "--home-dir",
                                          "/nonexistent", "--shell", "/usr/sbin/nologin", User}) != 0) {
            GTEST_SKIP() << "no test user " << User;
        }
        ASSERT_TRUE(dir_.isValid());
        // Others gain read and search rights on the temporary directory, so the test user can
        // reach the paths inside it.
        QFile::setPermissions(dir_.path(),
                              QFile::permissions(dir_.path()) | QFile::ExeOther | QFile::ReadOther);
        const QString lib = QString::fromLocal8Bit(qgetenv("TESSAVIRO_SOURCE_DIR")) + "/scripts/lib/sway.sh";
        QProcess start;
        // In bash -c, $0 is the helper script, $1 the user and $2 the directory; on success the
        // helper's pid and socket come out as the first two lines.
        start.start("bash", {"-c",
                             "source \"$0\" && sway_start -u \"$1\" -l \"$2/sway.log\" \"$2/run\" && "
                             "echo \"$SWAY_PID\" && echo \"$SWAY_SOCKET\"",
                             lib, User, dir_.path()});
        ASSERT_TRUE(start.waitForFinished(30000));
        const QStringList out = QString::fromLocal8Bit(start.readAllStandardOutput()).split('\n');
        ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
        ASSERT_GE(out.size(), 2);
        // toInt gives 0 for a line that is not a number, and StopSway then sends no signal.
        swayPid_ = out[0].toInt();
        socket_ = out[1];
        qputenv("WAYLAND_DISPLAY", socket_.toLocal8Bit());
    }
    void TearDown() override {
        qunsetenv("WAYLAND_DISPLAY");
        StopSway();
    }
    void StopSway() {
        // SIGTERM and then up to 5 s of waiting; swayPid_ is cleared even if sway is still there,
        // so TearDown does not signal a pid twice.
        if (swayPid_ > 0) {
            ::kill(swayPid_, SIGTERM);
            // Not our child (the helper's shell started it): gone once it is no
            // longer in the process table, or a zombie.
            SpinUntil(
                [&] {
                    return !QFile::exists(QString("/proc/%1/status").arg(swayPid_)) ||
                           ReadStatus().contains("State:\tZ");
                },
                5s);
            swayPid_ = 0;
        }
    }
    QString ReadStatus() const {
        QFile f(QString("/proc/%1/status").arg(swayPid_));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // wtype connects to sway's socket through its own environment and sends one space key through
    // the virtual keyboard protocol.
    void Key() {
        QProcess wtype;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("WAYLAND_DISPLAY", socket_);
        wtype.setProcessEnvironment(env);
        wtype.start("wtype", {"-k", "space"});
        ASSERT_TRUE(wtype.waitForFinished(10000));
        ASSERT_EQ(wtype.exitCode(), 0) << wtype.readAllStandardError().toStdString();
    }

    static constexpr const char* User = "tessaviro-test";
    QTemporaryDir dir_;
    pid_t swayPid_ = 0;
    QString socket_;
};

TEST_F(WaylandIdleSourceSwayTest, IdleAfterASecondActiveAtAKeyAndALineWhenSwayEnds) {
    const std::unique_ptr<IdleSource> source = MakeWaylandIdleSource();
    Recorder recorder(*source);
    ASSERT_TRUE(source->Start(1s)) << source->Problem().toStdString();
    // With an idle time of 1 s, each wait allows 10 s. After the key, the second idle period needs
    // no further action.
    ASSERT_TRUE(SpinUntil([&] { return recorder.said.size() == 1; }, 10s)) << "no idle period";
    Key();
    ASSERT_TRUE(SpinUntil([&] { return recorder.said.size() == 2; }, 10s)) << "the key was not activity";
    ASSERT_TRUE(SpinUntil([&] { return recorder.said.size() == 3; }, 10s)) << "no second idle period";
    EXPECT_EQ(recorder.said, (std::vector<std::string>{"idle", "active", "idle"}));
    // Stopping sway must put "lost the Wayland compositor" in Problem, as with the FakeCompositor.
    StopSway();
    ASSERT_TRUE(SpinUntil([&] { return !source->Problem().isEmpty(); }, 5s));
    EXPECT_TRUE(source->Problem().contains("lost the Wayland compositor")) << source->Problem().toStdString();
}

} // namespace
} // namespace tessaviro::idle
