#include "flash/RuffleView.h"

#include "flash/Log.h"
#include "flash/MovieFile.h"
#include "flash/MovieTimeline.h"
#include "flash/RuffleSetup.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <algorithm>
#include <unistd.h>

namespace tessaviro {

namespace {

const QByteArray kScheme = QByteArrayLiteral("tessaviro-flash");
const QString kHost = QStringLiteral("player");
const QString kPagePath = QStringLiteral("/player.html");
const QString kMoviePrefix = QStringLiteral("/movie/");
// How often the page is asked about its movie: the saver's own watch asks every 100 ms.
constexpr int kPollMs = 100;
// A movie file larger than this is refused rather than read into memory.
constexpr size_t kMovieFileLimit = size_t{128} << 20;
// The most of a movie decompressed to read its timeline: a movie larger than this
// (or a small one that inflates to more) is read as far as this goes.
constexpr size_t kTimelineLimit = size_t{64} << 20;
// Requests remembered for Requests(); a long run forgets the oldest.
constexpr size_t kRequestMemory = 4096;

QUrl PageUrl(const QString& path) {
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setHost(kHost);
    url.setPath(path);
    return url;
}

QString MoviePath(uint32_t generation) {
    return kMoviePrefix + QString::number(generation) + QStringLiteral(".swf");
}

// A script argument: the text as a JavaScript string literal.
QString Quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out + QLatin1Char('"');
}

} // namespace

bool IsFlashRequestAllowed(const QUrl& url) {
    return url.scheme().toLatin1() == kScheme && url.host() == kHost && url.userInfo().isEmpty() &&
           url.port() == -1;
}

// Serves the page, Ruffle's files and the current movie under tessaviro-flash://player/.
class FlashSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    explicit FlashSchemeHandler(QString ruffleDir) : dir_(std::move(ruffleDir)) {
        for (const std::string& name : RuffleFiles(dir_.toStdString())) {
            files_.push_back(QStringLiteral("/") + QString::fromStdString(name));
        }
    }

    void SetMovie(uint32_t generation, QByteArray bytes) {
        QMutexLocker lock(&mutex_);
        moviePath_ = generation != 0 ? MoviePath(generation) : QString();
        movie_ = std::move(bytes);
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        if (job->requestMethod() != "GET" || url.host() != kHost || url.hasQuery() || url.hasFragment()) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QString path = url.path();
        QByteArray data;
        QByteArray type;
        if (path == kPagePath) {
            QFile page(QStringLiteral(":/tessaviro/flash/player.html"));
            if (!page.open(QIODevice::ReadOnly)) {
                job->fail(QWebEngineUrlRequestJob::RequestFailed);
                return;
            }
            data = page.readAll();
            type = "text/html";
        } else if (std::find(files_.begin(), files_.end(), path) != files_.end()) {
            QFile file(dir_ + path);
            if (!file.open(QIODevice::ReadOnly)) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            data = file.readAll();
            type = path.endsWith(QStringLiteral(".wasm")) ? "application/wasm" : "text/javascript";
        } else {
            QMutexLocker lock(&mutex_);
            if (moviePath_.isEmpty() || path != moviePath_) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            data = movie_;
            type = "application/x-shockwave-flash";
        }
        auto* buffer = new QBuffer(job); // the job owns it
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(type, buffer);
    }

private:
    QString dir_;
    std::vector<QString> files_;
    QMutex mutex_;
    QString moviePath_;
    QByteArray movie_;
};

// Lets through only the page's own scheme; records every request. Runs on the
// engine's IO thread.
class FlashRequestGuard final : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const bool allowed = IsFlashRequestAllowed(info.requestUrl());
        if (!allowed) {
            info.block(true);
            qCInfo(lcFlash) << "blocked a request for" << info.requestUrl().toString();
        }
        QMutexLocker lock(&mutex_);
        if (requests_.size() >= kRequestMemory) {
            requests_.erase(requests_.begin());
        }
        requests_.push_back({info.requestUrl(), allowed});
    }

    std::vector<FlashRequest> Requests() const {
        QMutexLocker lock(&mutex_);
        return requests_;
    }

private:
    mutable QMutex mutex_;
    std::vector<FlashRequest> requests_;
};

namespace {

// The page may not go anywhere, open windows or ask for anything.
class FlashPage final : public QWebEnginePage {
public:
    FlashPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        const bool ours = isMainFrame && url == PageUrl(kPagePath) && !navigated_;
        navigated_ = navigated_ || ours;
        if (!ours) {
            qCInfo(lcFlash) << "blocked navigation to" << url.toString();
        }
        return ours;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                  const QString& source) override {
        qCDebug(lcFlash).noquote() << "page:" << message.left(500) << "(" << source << line << ")";
    }

private:
    bool navigated_ = false;
};

PlayerPhase PhaseOf(const QString& name) {
    static const std::pair<const char*, PlayerPhase> table[] = {
        {"idle", PlayerPhase::Idle},     {"loading", PlayerPhase::Loading}, {"running", PlayerPhase::Running},
        {"halted", PlayerPhase::Halted}, {"failed", PlayerPhase::Failed},
    };
    for (const auto& [text, phase] : table) {
        if (name == QLatin1String(text)) {
            return phase;
        }
    }
    return PlayerPhase::Failed;
}

} // namespace

void PrepareFlashEngine() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: the page is a secure context, as Ruffle's audio and WebAssembly want.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The engine shares OpenGL contexts with the widgets; this must be said before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine reports its graphics set-up, and Chromium its GPU probing, on stderr
    // each time it starts: a saver's stderr stays for what its user needs to know.
    // (QT_LOGGING_RULES and the user's own --log-level still win.)
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --log-level=3").trimmed());
    }
}

RuffleView::RuffleView(std::vector<std::string> ruffleCandidates, Clock& clock)
    : candidates_(std::move(ruffleCandidates)), watch_(clock) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &RuffleView::Poll);
}

RuffleView::~RuffleView() {
    ending_ = true;
    poll_.stop();
    // Back home, so that the page goes (with home_) before its profile.
    ShowIn(nullptr);
}

void RuffleView::Refuse(const std::string& reason) {
    if (problem_.empty()) {
        problem_ = reason;
    }
    ready_ = false;
    watch_.Report(PlayerPhase::Failed);
}

bool RuffleView::Start() {
    if (!problem_.empty()) {
        return false;
    }
    if (profile_) {
        return true;
    }
    const std::string sandbox = SandboxProblem(::geteuid(), std::getenv("QTWEBENGINE_DISABLE_SANDBOX"),
                                               std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    if (!sandbox.empty()) {
        Refuse(sandbox);
        return false;
    }
    const std::optional<std::string> dir = FindRuffleDir(candidates_);
    if (!dir) {
        std::string where;
        for (const std::string& c : candidates_) {
            where += (where.empty() ? "" : ", ") + c;
        }
        Refuse("Ruffle's web build was not found (looked in " + (where.empty() ? "nowhere" : where) +
               "; set TESSAVIRO_RUFFLE_DIR to the directory that holds ruffle.js)");
        return false;
    }
    qCDebug(lcFlash) << "starting the web engine with Ruffle from" << dir->c_str();
    scheme_ = std::make_unique<FlashSchemeHandler>(QString::fromStdString(*dir));
    guard_ = std::make_unique<FlashRequestGuard>();
    // No storage name: off the record, nothing written to disk.
    profile_ = std::make_unique<QWebEngineProfile>();
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    profile_->setUrlRequestInterceptor(guard_.get());
    profile_->installUrlSchemeHandler(kScheme, scheme_.get());

    home_ = std::make_unique<QWidget>();
    frame_ = std::make_unique<QWidget>();
    frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(frame_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(frame_.get());
    layout->addWidget(view_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    NewPage();
    return true;
}

void RuffleView::NewPage() {
    auto* page = new FlashPage(profile_.get(), view_);
    page->setBackgroundColor(Qt::black);
    QWebEngineSettings* s = page->settings();
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false); // movies play with sound
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    // The page before it goes with its document and, once no page uses it, with the
    // engine's process that held it; nothing it says counts any more.
    view_->setPage(page);
    if (page_) {
        page_->disconnect(this);
        page_->deleteLater();
    }
    page_ = page;

    // Only the page's own load counts: later ones are navigations it was denied.
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        const bool ours = pageLoading_;
        pageLoading_ = false;
        if (!ours) {
            return;
        }
        if (!ok) {
            Refuse("the page that holds Ruffle did not load");
            return;
        }
        // A movie that waits compiles Ruffle itself: one player fewer to start.
        if (loadPending_) {
            loadPending_ = false;
            SendLoad();
        } else {
            Send(QStringLiteral("tessaviro.warmUp()"));
        }
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int code) {
                Refuse("the web engine stopped (exit code " + std::to_string(code) + ")");
                if (!told_) {
                    told_ = true;
                    TellFlashSlidesSkipped(problem_);
                }
            });
    // A hidden page gets little time from the engine; the warm-up runs while the view
    // is not on screen yet, so the page counts as visible from the start.
    page->setVisible(true);
    ready_ = false;
    asleep_ = false;
    pageLoading_ = true;
    moviesOnPage_ = 0;
    ++pageLoads_;
    page->load(PageUrl(kPagePath));
    poll_.start();
}

void RuffleView::WarmUp() {
    Start();
}

void RuffleView::ExpectMovie() {
    if (Start()) {
        movieExpected_ = true;
        Wake();
    }
}

// Between movies the page is hidden and frozen: its timers, its animation frames and
// Ruffle's loop stop, and the engine's processes idle, while Ruffle stays compiled in
// the page process, so that waking it costs little.
void RuffleView::Sleep() {
    if (ending_ || asleep_ || movieExpected_ || !page_ || !ready_ || pageLoading_ || loadPending_ ||
        watch_.Phase() != PlayerPhase::Idle) {
        return;
    }
    asleep_ = true;
    poll_.stop();
    page_->setVisible(false);
    page_->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    qCDebug(lcFlash) << "the page sleeps";
}

void RuffleView::Wake() {
    if (!asleep_ || !page_) {
        return;
    }
    asleep_ = false;
    page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    // A hidden page gets little time from the engine, and the view may not be on
    // screen yet.
    page_->setVisible(true);
    qCDebug(lcFlash) << "the page wakes";
}

bool RuffleView::LoadMovie(const std::string& file) {
    if (!Start()) {
        if (!told_) {
            told_ = true;
            TellFlashSlidesSkipped(problem_);
        }
        return false;
    }
    Result<std::vector<uint8_t>> bytes = ReadWholeFile(file, kMovieFileLimit);
    if (!bytes) {
        qCInfo(lcFlash) << "movie refused:" << bytes.error().Text().c_str();
        return false;
    }
    std::optional<MovieTimeline> timeline;
    if (const Result<std::vector<uint8_t>> movie = UncompressedMovie(*bytes, kTimelineLimit)) {
        if (Result<MovieTimeline> t = ReadMovieTimeline(*movie)) {
            timeline = *t;
        }
    }
    if (timeline) {
        qCDebug(lcFlash) << "movie" << file.c_str() << ":" << timeline->FrameCount << "frames at"
                         << timeline->FrameRate << "fps, stops after"
                         << (timeline->StopMs() ? QString::number(*timeline->StopMs()) + " ms" : "never");
    }
    Wake();
    movieExpected_ = false;
    ++generation_;
    ++moviesOnPage_;
    qCDebug(lcFlash) << "movie" << generation_ << "handed over";
    scheme_->SetMovie(generation_, QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<qsizetype>(bytes->size())));
    watch_.Begin(timeline);
    poll_.start();
    wantPlaying_ = true;
    loadPending_ = !ready_;
    if (ready_) {
        SendLoad();
    }
    return true;
}

void RuffleView::Play() {
    wantPlaying_ = true;
    if (ready_ && generation_ != 0) {
        Send(QStringLiteral("tessaviro.play()"));
    }
}

void RuffleView::Stop() {
    wantPlaying_ = false;
    if (watch_.Phase() != PlayerPhase::Idle) {
        watch_.Report(PlayerPhase::Halted);
    }
    if (ready_ && generation_ != 0) {
        Send(QStringLiteral("tessaviro.stop()"));
    }
}

bool RuffleView::IsPlaying() const {
    return wantPlaying_ && watch_.IsPlaying();
}

void RuffleView::Unload() {
    watch_.Reset();
    loadPending_ = false;
    wantPlaying_ = false;
    if (scheme_) {
        scheme_->SetMovie(0, {});
    }
    if (ready_) {
        if (moviesOnPage_ >= MoviesPerPage && view_) {
            Send(QStringLiteral("tessaviro.unload()"));
            qCInfo(lcFlash) << "a new page for Ruffle after" << moviesOnPage_ << "movies";
            NewPage(); // the next movie waits for Ruffle as the first one did
            return;
        }
        // The page sleeps once it has let go of the movie, unless another came since.
        ++serial_;
        const int page = pageLoads_;
        QPointer<RuffleView> self(this);
        view_->page()->runJavaScript(QStringLiteral("tessaviro.unload(); true"),
                                     [self, page](const QVariant&) {
                                         if (self && page == self->pageLoads_) {
                                             self->Sleep();
                                         }
                                     });
    }
}

// The view goes into the panel as a native window of its own (a child of the saver's
// window, which may itself live in a host's window), so that the saver's window keeps
// its plain raster drawing.
void RuffleView::ShowIn(QWidget* panel) {
    if (panel_) {
        panel_->removeEventFilter(this);
    }
    panel_ = panel;
    if (!view_) {
        return;
    }
    if (!panel) {
        if (container_) {
            container_->hide();
            container_->setParent(home_.get());
        }
        return;
    }
    if (!container_) {
        frame_->winId();
        container_ = QWidget::createWindowContainer(frame_->windowHandle(), panel);
        container_->setAttribute(Qt::WA_TransparentForMouseEvents);
        container_->setFocusPolicy(Qt::NoFocus);
    } else {
        container_->setParent(panel);
    }
    Fit();
    panel->installEventFilter(this);
    frame_->show();
    container_->show();
}

// The container passes on its own resizes only: a container moved from one parent to
// another at the same size leaves the view at whatever size its window had last.
void RuffleView::Fit() {
    container_->setGeometry(panel_->rect());
    frame_->setGeometry(QRect(QPoint(0, 0), panel_->size()));
}

bool RuffleView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::Resize && container_) {
        Fit();
    }
    return QObject::eventFilter(watched, event);
}

std::vector<FlashRequest> RuffleView::Requests() const {
    return guard_ ? guard_->Requests() : std::vector<FlashRequest>{};
}

void RuffleView::RunScript(const QString& script, std::function<void(const QVariant&)> done) {
    if (!view_) {
        done({});
        return;
    }
    QPointer<RuffleView> self(this);
    view_->page()->runJavaScript(script, [self, done = std::move(done)](const QVariant& v) {
        if (self) {
            done(v);
        }
    });
}

void RuffleView::SendLoad() {
    Send(QStringLiteral("tessaviro.load(%1, %2)").arg(Quoted(MoviePath(generation_))).arg(generation_));
    if (!wantPlaying_) {
        Send(QStringLiteral("tessaviro.stop()"));
    }
}

void RuffleView::Send(const QString& script) {
    ++serial_;
    if (view_) {
        view_->page()->runJavaScript(script);
    }
}

void RuffleView::Poll() {
    // The page is asked while Ruffle starts and while it has a movie; between movies
    // it rests.
    if (!view_ || !problem_.empty() || (ready_ && watch_.Phase() == PlayerPhase::Idle)) {
        poll_.stop();
        return;
    }
    if (pageLoading_) {
        return; // the document answering now may be the one on its way out
    }
    const uint64_t serial = serial_;
    const int page = pageLoads_;
    QPointer<RuffleView> self(this);
    view_->page()->runJavaScript(QStringLiteral("window.tessaviro ? tessaviro.state() : null"),
                                 [self, serial, page](const QVariant& v) {
                                     if (self && page == self->pageLoads_) {
                                         self->Apply(v.toMap(), serial);
                                     }
                                 });
}

void RuffleView::Apply(const QVariantMap& state, uint64_t serial) {
    if (ending_ || state.isEmpty() || !problem_.empty()) {
        return;
    }
    const QString broken = state.value(QStringLiteral("broken")).toString();
    if (!broken.isEmpty()) {
        Refuse("Ruffle did not start: " + broken.toStdString());
        return;
    }
    if (!ready_ && state.value(QStringLiteral("ready")).toBool()) {
        ready_ = true;
        qCDebug(lcFlash) << "Ruffle is ready";
        if (loadPending_) {
            loadPending_ = false;
            SendLoad();
        } else {
            Sleep();
        }
        return;
    }
    // Only a report sent after the last command, about the current movie, counts.
    if (serial != serial_ || state.value(QStringLiteral("generation")).toUInt() != generation_) {
        return;
    }
    const PlayerPhase phase = PhaseOf(state.value(QStringLiteral("phase")).toString());
    if (phase == PlayerPhase::Idle) {
        return;
    }
    const bool wasPlaying = watch_.PlayingMs().has_value();
    watch_.Report(phase, static_cast<int64_t>(state.value(QStringLiteral("sinceFirstFrame")).toDouble()));
    if (!wasPlaying && watch_.PlayingMs()) {
        // The page's own time of the first frame: the poll that brings it comes later.
        qCDebug(lcFlash).noquote()
            << "movie" << generation_
            << QStringLiteral("shows its first frames (%1 ms ago)").arg(*watch_.PlayingMs());
    }
}

} // namespace tessaviro
