#pragma once

#include "Watcher.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <chrono>
#include <sys/types.h>

namespace tessaviro::idle {

// The player's platform plug-in for this session: wayland when WAYLAND_DISPLAY is set,
// else xcb (X11 through DISPLAY). XDG_SESSION_TYPE is not asked: a nested or remote
// session sets it wrong.
QString PlayerPlatform(const QProcessEnvironment& environment);

// The player as a process: `PLAYER --package SAVER /s`, in a process group of its own,
// ended with the watcher (the kernel sends it SIGTERM when the watcher dies). Stop asks
// the whole group to end (SIGTERM) and kills it (SIGKILL) when anything of it is left
// after the grace time; Ended follows once the player has gone and, after Stop, its
// group with it.
class SaverProcess final : public SaverLauncher {
    Q_OBJECT

public:
    // `saver` is passed as an absolute path, so that no file name reads as an option.
    SaverProcess(QString player, const QString& saver, QObject* parent = nullptr,
                 std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // Ends a player still running, waiting up to the grace time before the kill.
    ~SaverProcess() override;

    bool Start() override;
    void Stop() override;
    bool Running() const override;
    QString Problem() const override;
    // The player's process (also its process group); 0 when none runs.
    pid_t ProcessId() const;

private:
    void OnFinished();
    void OnKillTime();
    // True while a process of the group is left.
    bool GroupLeft() const;
    void Finish();

    QString player_;
    QString saver_;
    std::chrono::milliseconds grace_;
    QProcess process_;
    QTimer killTimer_;
    pid_t group_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    bool leaderGone_ = false;
    QString problem_;
};

} // namespace tessaviro::idle
