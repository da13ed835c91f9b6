#include "SaverProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessaviro::idle {

QString PlayerPlatform(const QProcessEnvironment& environment) {
    return environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ? QStringLiteral("xcb")
                                                                          : QStringLiteral("wayland");
}

SaverProcess::SaverProcess(QString player, const QString& saver, QObject* parent,
                           std::chrono::milliseconds grace)
    : SaverLauncher(parent), player_(std::move(player)), saver_(QFileInfo(saver).absoluteFilePath()),
      grace_(grace) {
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.setStandardInputFile(QProcess::nullDevice());
    killTimer_.setSingleShot(true);
    connect(&killTimer_, &QTimer::timeout, this, &SaverProcess::OnKillTime);
    connect(&process_, &QProcess::finished, this, &SaverProcess::OnFinished);
}

SaverProcess::~SaverProcess() {
    if (!running_) {
        return;
    }
    // Ending without the event loop: the same steps, waited for here.
    process_.disconnect(this);
    ::kill(-group_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace_;
    process_.waitForFinished(static_cast<int>(grace_.count()));
    while (GroupLeft() && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(20);
    }
    if (process_.state() != QProcess::NotRunning || GroupLeft()) {
        ::kill(-group_, SIGKILL);
        process_.waitForFinished(1000);
    }
}

bool SaverProcess::Start() {
    if (running_) {
        return true;
    }
    problem_.clear();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), PlayerPlatform(environment));
    process_.setProcessEnvironment(environment);
    const pid_t watcher = ::getpid();
    // In the child, before exec: only async-signal-safe calls.
    process_.setChildProcessModifier([watcher] {
        // A group of its own, which Stop can end whole: the player's helpers with it.
        ::setpgid(0, 0);
        // A watcher that dies, however it dies, takes the player with it...
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // ...unless it died before that was set.
        if (::getppid() != watcher) {
            ::_exit(127);
        }
    });
    process_.start(player_, {QStringLiteral("--package"), saver_, QStringLiteral("/s")});
    if (!process_.waitForStarted(-1)) {
        problem_ = QStringLiteral("cannot start the player %1: %2").arg(player_, process_.errorString());
        return false;
    }
    group_ = static_cast<pid_t>(process_.processId());
    // Also from this side, as a shell does, so that the group exists before any signal
    // is sent to it (an error here only means the child was first).
    ::setpgid(group_, group_);
    running_ = true;
    stopping_ = false;
    leaderGone_ = false;
    return true;
}

void SaverProcess::Stop() {
    if (!running_ || stopping_) {
        return;
    }
    stopping_ = true;
    ::kill(-group_, SIGTERM);
    killTimer_.start(grace_);
}

bool SaverProcess::Running() const {
    return running_;
}

QString SaverProcess::Problem() const {
    return problem_;
}

pid_t SaverProcess::ProcessId() const {
    return running_ ? group_ : 0;
}

void SaverProcess::OnFinished() {
    leaderGone_ = true;
    // Ended by its own rules: what it leaves is its own business. Ended by us: the
    // whole group goes, by itself or at the kill.
    if (!stopping_ || !killTimer_.isActive() || !GroupLeft()) {
        Finish();
    }
}

void SaverProcess::OnKillTime() {
    ::kill(-group_, SIGKILL);
    if (leaderGone_) {
        Finish();
    }
    // Else the leader's end follows the kill at once, and OnFinished finishes.
}

bool SaverProcess::GroupLeft() const {
    if (group_ <= 0) {
        return false;
    }
    // A zombie is not left: it has ended, and only waits for a parent (perhaps an init
    // that never reaps) to collect it.
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : processes) {
        bool number = false;
        entry.toInt(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (comm) state ppid pgrp ...": the name may hold anything, up to the last ')'.
        const QByteArray line = stat.read(1024);
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0) {
            continue;
        }
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group_) {
            return true;
        }
    }
    return false;
}

void SaverProcess::Finish() {
    killTimer_.stop();
    running_ = false;
    stopping_ = false;
    group_ = 0;
    emit Ended();
}

} // namespace tessaviro::idle
