/*
 * Runs an external tool through posix_spawnp with an argv built from the command, blocks in
 * waitpid, and folds the wait status into one integer. A start failure goes to stderr and then to
 * the report callback, which is run directly on the main thread and queued to the main thread's
 * event loop from any other thread.
 */
#include "platform/RunAndWait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace tessaviro {

namespace {

// The stderr line is always written; with an empty report nothing more happens. With no
// application object, or on its thread, the report runs at once.
void Report(const QString& message, const StartFailureReport& report) {
    std::fprintf(stderr, "tessaviro: %s\n", message.toLocal8Bit().constData());
    QCoreApplication* app = QCoreApplication::instance();
    if (!report) {
        return;
    }
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        report(message);
        return;
    }
    // message and report are captured by value, so they outlive this call until the event loop
    // runs the lambda.
    QMetaObject::invokeMethod(
        app, [message, report] { report(message); }, Qt::QueuedConnection);
}

} // namespace

void ShowStartFailure(const QString& message) {
    // Only a QApplication can show widgets; under a QCoreApplication, or with no application at
    // all, nothing is shown.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return; // no widgets here: the stderr line is all
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), message, QMessageBox::Ok);
    box.exec();
}

int32_t RunAndWait(const ToolCommand& command, const StartFailureReport& report) {
    std::vector<std::string> args;
    args.push_back(command.Program.toStdString());
    for (const QString& a : command.Arguments) {
        args.push_back(a.toStdString());
    }
    std::vector<char*> argv;
    // argv points into the strings in args, so args must stay alive until posix_spawnp has
    // returned.
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0] and returns an error number rather than setting
    // errno.
    const int error = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        Report(QStringLiteral("cannot start %1: %2")
                   .arg(command.Program, QString::fromLocal8Bit(std::strerror(error))),
               report);
        return -1;
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other failure gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A tool ended by SIGKILL (signal 9) gives 128 + 9 = 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace tessaviro
