#pragma once

#include "base/Clock.h"
#include "flash/FlashView.h"
#include "flash/MovieEndWatch.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QWebEngineProfile;
class QWebEnginePage;

namespace tessaviro {

class FlashSchemeHandler;
class FlashRequestGuard;

// Registers the page's URL scheme with the web engine; before the QApplication exists.
void PrepareFlashEngine();

// The one rule of the page's requests: its own scheme and host, nothing else (no
// network, no files, no other scheme).
bool IsFlashRequestAllowed(const QUrl& url);

// One request the page made, and whether it was let through.
struct FlashRequest {
    QUrl Url;
    bool Allowed = false;
};

// Flash slides in Ruffle's web build, inside Qt WebEngine. Nothing starts until the
// first WarmUp or LoadMovie: a saver without Flash slides never starts the web engine
// (hundreds of megabytes and a sandbox). The page loads only what the saver's own URL
// scheme serves (the page, Ruffle's files, and the current movie, nothing else); every
// other request is blocked, and so are navigation, new windows and permissions.
// When the engine cannot run (no Ruffle, root without the sandbox off, a crashed
// engine), movies are refused and one stderr line says why.
class RuffleView final : public QObject, public FlashView {
    Q_OBJECT

public:
    // ruffleCandidates: where to look for Ruffle, in order (RuffleCandidates).
    RuffleView(std::vector<std::string> ruffleCandidates, Clock& clock);
    ~RuffleView() override;

    void WarmUp() override;
    void ExpectMovie() override;
    bool LoadMovie(const std::string& file) override;
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override;
    void Unload() override;
    void ShowIn(QWidget* panel) override;

    // For tests and benchmarks: the engine is up and Ruffle compiled; every request
    // so far; the page's view; a script run in the page (its result comes back through
    // `done`, on the main thread).
    bool Ready() const { return ready_; }
    // Why movies are refused; empty while they are not.
    const std::string& Problem() const { return problem_; }
    std::vector<FlashRequest> Requests() const;
    QWebEngineView* View() const { return view_; }
    void RunScript(const QString& script, std::function<void(const QVariant&)> done);
    const MovieEndWatch& Watch() const { return watch_; }
    // How many pages were loaded (the first and every renewal).
    int PageLoads() const { return pageLoads_; }
    // The page is frozen: no movie is in it and none was asked for since.
    bool Asleep() const { return asleep_; }

    // Every Ruffle player the page makes leaves some memory behind in the web engine's
    // page process, about a megabyte a movie and without end, and loading the page
    // again in the same process gives only part of it back: after this many movies a
    // new page takes over between slides, and the old one goes with its process, so
    // that a saver that runs all night keeps the engine's memory where it started.
    // Tests lower it.
    static constexpr int kMoviesPerPage = 16;
    int MoviesPerPage = kMoviesPerPage;

private:
    bool Start();
    void NewPage();
    void Refuse(const std::string& reason);
    void Poll();
    void Apply(const QVariantMap& state, uint64_t serial);
    void Send(const QString& script);
    void SendLoad();
    void Sleep();
    void Wake();
    void Fit();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::vector<std::string> candidates_;
    std::string problem_;
    bool told_ = false;
    bool ready_ = false;

    std::unique_ptr<FlashSchemeHandler> scheme_;
    std::unique_ptr<FlashRequestGuard> guard_;
    std::unique_ptr<QWebEngineProfile> profile_;
    // Holds the container while no panel does.
    std::unique_ptr<QWidget> home_;
    // The view's own top-level widget, whose native window the container puts into the
    // panel: the engine draws the view through OpenGL, and a widget window that has
    // held such a view once is composed through OpenGL for good, pictures and
    // transitions included. Goes before home_ (the container would take its window
    // along) and before the profile, and the view and its page with it.
    std::unique_ptr<QWidget> frame_;
    QPointer<QWidget> container_;
    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_; // ours, in the view
    QPointer<QWidget> panel_;
    QTimer poll_;

    MovieEndWatch watch_;
    uint32_t generation_ = 0;  // the movie handed over last
    bool loadPending_ = false; // handed over before the page was ready
    bool wantPlaying_ = false;
    uint64_t serial_ = 0; // commands sent; a poll sent before the last one is stale
    int moviesOnPage_ = 0;
    int pageLoads_ = 0;
    bool pageLoading_ = false; // a load of the page itself is under way
    bool asleep_ = false;
    // The view is being destroyed: the page answers its scripts' callbacks as it goes.
    bool ending_ = false;
    bool movieExpected_ = false; // stays awake for the movie the show said would come
};

} // namespace tessaviro
