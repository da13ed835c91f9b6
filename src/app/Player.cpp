#include "app/Player.h"

#include "platform/CommandLine.h"
#include "slideshow/TSSWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaviro {

namespace {

// SIGTERM and SIGINT end the saver through the event loop, so it closes as if the
// user had ended it (XScreenSaver stops its savers this way).
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void WatchTerminationSignals(TSSWindow& window, QObject& context) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &context);
    QObject::connect(notifier, &QSocketNotifier::activated, &context, [&window, notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        window.Terminate();
    });
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    return args;
}

} // namespace

int RunPlayer(int argc, char** argv) {
    const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : "tessaviro";
    const LaunchOptions options = ParseCommandLine(ArgumentsOf(argc, argv));
    if (!options.Error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.toLocal8Bit().constData(),
                     options.Error.toLocal8Bit().constData(), program.toLocal8Bit().constData());
        return 2;
    }
    if (options.Help) {
        std::fputs(UsageText(program).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.Version) {
        std::printf("Tessaviro Player %s\n", TESSAVIRO_VERSION);
        return 0;
    }
    if (options.Letter == QLatin1String("A") && !options.Windowed && !options.XScreenSaver()) {
        return 0; // password setting: the screen locker owns it here
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Screen Saver"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QString packagePath =
        options.PackagePath.isEmpty() ? QCoreApplication::applicationFilePath() : options.PackagePath;

    TSSWindow window(options, packagePath);
    WatchTerminationSignals(window, app);
    if (const std::optional<int> code = window.Start()) {
        return *code;
    }
    window.show();
    return QApplication::exec();
}

} // namespace tessaviro
