// The Ruffle view in the real web engine, offscreen: a movie plays and is seen stopped
// after its stop frame; the page reaches nothing outside its own scheme. One engine for
// the whole suite (it takes seconds to start); no assertion on how long anything takes.

#include "flash/RuffleView.h"
#include "flash/SwfWriter.h"
#include "flash/support/MovieFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace tessaviro::testing {
namespace {

// Generous: the first start compiles Ruffle, on a machine other builds share.
constexpr int kDeadlineMs = 90000;

bool WaitUntil(const std::function<bool()>& done, int deadlineMs = kDeadlineMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > deadlineMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

class RuffleViewWebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PrepareFlashEngine();
        static int argc = 1;
        static char name[] = "flash_web_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        view_ = std::make_unique<RuffleView>(
            std::vector<std::string>{std::string(std::getenv("TESSAVIRO_BUILD_DIR")) + "/ruffle"},
            SystemClock());
        panel_ = std::make_unique<QWidget>();
        panel_->resize(551, 401);
        panel_->show();
    }
    static void TearDownTestSuite() {
        view_.reset();
        panel_.reset();
        app_.reset();
    }

    void SetUp() override {
        view_->WarmUp();
        ASSERT_TRUE(view_->Problem().empty())
            << view_->Problem() << " (scripts/fetch-ruffle.sh fetches Ruffle)";
        ASSERT_TRUE(WaitUntil([] { return view_->Ready() || !view_->Problem().empty(); }))
            << "Ruffle never started";
        ASSERT_TRUE(view_->Ready()) << view_->Problem();
    }
    void TearDown() override {
        view_->MoviesPerPage = RuffleView::kMoviesPerPage;
        view_->Stop();
        view_->ShowIn(nullptr);
        view_->Unload();
    }

    // Loads and plays the movie in the panel, as a Flash slide does.
    void Show(const std::vector<uint8_t>& movie) {
        const std::string file = dir_.Write("SSIMG.swf", movie);
        view_->Stop();
        ASSERT_TRUE(view_->LoadMovie(file));
        view_->ShowIn(panel_.get());
        view_->Play();
    }

    static QRgb PixelAt(int x, int y) { return view_->View()->grab().toImage().pixel(x, y); }

    static inline std::unique_ptr<QApplication> app_;
    static inline std::unique_ptr<RuffleView> view_;
    static inline std::unique_ptr<QWidget> panel_;
    ScratchDir dir_;
};

TEST_F(RuffleViewWebTest, AMovieFillsThePanelAndIsSeenStoppedAfterItsStopFrame) {
    // 550 x 400 at 30 frames a second, red; its timeline stops in frame 16 (0.5 s).
    Show(WriteSwf(SolidMovie(0xFF0000, 30, 16)));
    EXPECT_TRUE(view_->IsPlaying()) << "loading counts as playing";
    ASSERT_TRUE(WaitUntil([] { return view_->Watch().Phase() == PlayerPhase::Running; }));
    ASSERT_TRUE(WaitUntil([] {
        const QRgb c = PixelAt(275, 200);
        return qRed(c) > 200 && qGreen(c) + qBlue(c) < 60;
    })) << "the movie never showed";
    for (const QPoint p : {QPoint(275, 200), QPoint(3, 3), QPoint(547, 397)}) {
        const QRgb c = PixelAt(p.x(), p.y());
        EXPECT_GT(qRed(c), 200) << p.x() << "," << p.y();
        EXPECT_LT(qGreen(c) + qBlue(c), 60) << p.x() << "," << p.y();
    }
    ASSERT_TRUE(WaitUntil([] { return !view_->IsPlaying(); })) << "the stop was never seen";
    // The player itself never says "stopped": the movie's own tags did.
    EXPECT_EQ(view_->Watch().Phase(), PlayerPhase::Running);

    view_->Unload();
    EXPECT_FALSE(view_->IsPlaying());
    EXPECT_EQ(view_->Watch().Phase(), PlayerPhase::Idle);
}

TEST_F(RuffleViewWebTest, NothingOutsideItsOwnSchemeIsReached) {
    QTcpServer server; // an address the movie and the page try; nothing may arrive
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            ++connections;
            s->close();
        }
    });
    const std::string outside = "http://127.0.0.1:" + std::to_string(server.serverPort());

    SwfMovie movie = SolidMovie(0x0000FF, 20);
    auto& script = movie.Frames[1].Actions;
    for (const auto& part :
         {SwfActionGetUrl(outside + "/geturl", "_blank"), SwfActionGetUrl(outside + "/self", ""),
          SwfActionGetUrl("file:///etc/hostname", "_self"),
          SwfActionLoadVariables(outside + "/vars", "_root"), SwfActionLoadVariables("other.swf", "_root"),
          SwfActionGetUrl("FSCommand:quit", "")}) {
        script.insert(script.end(), part.begin(), part.end());
    }
    Show(WriteSwf(movie));
    ASSERT_TRUE(WaitUntil([] { return view_->Watch().Phase() == PlayerPhase::Running; }));

    // The page's own ways out, tried from inside it.
    bool tried = false;
    view_->RunScript(QStringLiteral("fetch('%1/fetch').catch(() => {});"
                                    "const x = new XMLHttpRequest(); x.open('GET', '%1/xhr'); x.send();"
                                    "new Image().src = '%1/img';"
                                    "window.open('%1/window');"
                                    "location.href = '%1/navigate';"
                                    "true")
                         .arg(QString::fromStdString(outside)),
                     [&](const QVariant&) { tried = true; });
    ASSERT_TRUE(WaitUntil([&] { return tried; }));
    Settle(1500); // the movie loops through its frames a few times meanwhile

    EXPECT_EQ(connections, 0);
    // Every request the page made: the page, Ruffle's files and the movie. The page's
    // own policy stops its other tries before they become requests; the guard would
    // block any that got that far.
    const std::vector<FlashRequest> requests = view_->Requests();
    EXPECT_FALSE(requests.empty());
    for (const FlashRequest& r : requests) {
        const QString url = r.Url.toString();
        EXPECT_TRUE(r.Allowed) << url.toStdString();
        EXPECT_TRUE(
            url == "tessaviro-flash://player/player.html" ||
            url.startsWith("tessaviro-flash://player/movie/") ||
            (url.startsWith("tessaviro-flash://player/") && (url.endsWith(".js") || url.endsWith(".wasm"))))
            << url.toStdString();
    }
    EXPECT_TRUE(view_->IsPlaying()) << "the page is still ours and the movie plays on";
}

TEST(FlashRequestGuard, OnlyThePagesOwnSchemeAndHost) {
    const std::pair<const char*, bool> cases[] = {
        {"tessaviro-flash://player/player.html", true},
        {"tessaviro-flash://player/movie/3.swf", true},
        {"tessaviro-flash://other/player.html", false},
        {"tessaviro-flash://user@player/x", false},
        {"tessaviro-flash://player:81/x", false},
        {"http://127.0.0.1/", false},
        {"https://example.com/movie.swf", false},
        {"file:///etc/hostname", false},
        {"ws://127.0.0.1:9/", false},
        {"data:text/html,x", false},
        {"blob:tessaviro-flash://player/1234", false},
        {"ftp://example.com/", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(IsFlashRequestAllowed(QUrl(QString::fromLatin1(url))), allowed) << url;
    }
}

TEST_F(RuffleViewWebTest, AMovieRuffleCannotReadEndsItsSlide) {
    const std::string text = "a text file that says it is a movie";
    Show(std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(WaitUntil([] { return !view_->IsPlaying(); })) << "a broken movie would hold its slide";
    // The view takes the next movie as usual.
    Show(WriteSwf(SolidMovie(0x00FF00, 10)));
    ASSERT_TRUE(WaitUntil([] { return view_->Watch().Phase() == PlayerPhase::Running; }));
    EXPECT_TRUE(view_->IsPlaying());
}

// Between movies the page sleeps (frozen, hidden); a movie after that, with or without
// the show's word that it comes, plays and shows and is seen stopped as the first did.
TEST_F(RuffleViewWebTest, AMovieAfterTheFrozenPagePlaysTheSame) {
    for (const bool expected : {false, true}) {
        SCOPED_TRACE(expected ? "woken ahead" : "woken by the movie");
        ASSERT_TRUE(WaitUntil([] { return view_->Asleep(); })) << "the page never slept";
        if (expected) {
            view_->ExpectMovie();
            EXPECT_FALSE(view_->Asleep());
            Settle(300);
            EXPECT_FALSE(view_->Asleep()) << "it stays awake for the movie it was told of";
        }
        Show(WriteSwf(SolidMovie(0x00FF00, 30, 16)));
        EXPECT_FALSE(view_->Asleep());
        ASSERT_TRUE(WaitUntil([] { return view_->Watch().Phase() == PlayerPhase::Running; }));
        ASSERT_TRUE(WaitUntil([] {
            const QRgb c = PixelAt(275, 200);
            return qGreen(c) > 200 && qRed(c) + qBlue(c) < 60;
        })) << "the movie never showed";
        ASSERT_TRUE(WaitUntil([] { return !view_->IsPlaying(); })) << "the stop was never seen";
        view_->Stop();
        view_->ShowIn(nullptr);
        view_->Unload();
    }
    EXPECT_TRUE(view_->Problem().empty()) << view_->Problem();
}

// The page is loaded afresh after a few movies, between slides; the next movie waits
// for Ruffle and plays as the first one did.
TEST_F(RuffleViewWebTest, ThePageIsRenewedBetweenMoviesAndTheNextOnePlays) {
    view_->MoviesPerPage = 2;
    const int loads = view_->PageLoads();
    for (const uint32_t colour : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
        Show(WriteSwf(SolidMovie(colour, 10)));
        ASSERT_TRUE(WaitUntil([] { return view_->Watch().Phase() == PlayerPhase::Running; }))
            << std::hex << colour << " never ran";
        ASSERT_TRUE(WaitUntil([colour] {
            const QRgb c = PixelAt(275, 200);
            return std::abs(qRed(c) - int((colour >> 16) & 0xFF)) < 40 &&
                   std::abs(qGreen(c) - int((colour >> 8) & 0xFF)) < 40 &&
                   std::abs(qBlue(c) - int(colour & 0xFF)) < 40;
        })) << std::hex
            << colour << " never showed";
        view_->Stop();
        view_->ShowIn(nullptr);
        view_->Unload();
    }
    EXPECT_EQ(view_->PageLoads(), loads + 1) << "renewed once, after the second movie";
    EXPECT_TRUE(view_->Problem().empty()) << view_->Problem();
}

} // namespace
} // namespace tessaviro::testing
