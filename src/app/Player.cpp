#include "app/Player.h"

#include "app/Log.h"
#include "app/RunModes.h"
#include "base/Clock.h"
#include "base/Random.h"
#include "config/ConfigWindow.h"
#include "flash/FlashModuleLoader.h"
#include "flash/FlashView.h"
#include "media/GstMediaPlayer.h"
#include "package/PackageReader.h"
#include "platform/CommandLine.h"
#include "platform/Links.h"
#include "platform/ProgramFile.h"
#include "platform/SystemDesktop.h"
#include "platform/TerminationSignals.h"
#include "settings/QtSettingsStore.h"
#include "slideshow/SlideComposer.h"
#include "slideshow/TSSWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessaviro {

namespace {

// True when the package holds a Flash slide. Only the tables are read, which is quick;
// a package that cannot be read holds none here, and the saver reports it itself.
bool HoldsMovie(const QString& packagePath) {
    const Result<Package> package = ReadPackage(packagePath.toStdString(), {ReadScope::Tables});
    return package.ok() && std::any_of(package.value().slides.begin(), package.value().slides.end(),
                                       [](const ItemRecord& slide) { return IsFlashFile(slide.Ext); });
}

// A host's window (XScreenSaver's, xsecurelock's, a preview area's) is an X11 window:
// a saver that draws into one runs on X11, also in a Wayland session where Qt would
// pick Wayland (through Xwayland, where DISPLAY says there is one), unless the user
// chose the platform.
bool RunsInAnX11Host(const LaunchOptions& options, RunMode mode) {
    const bool hostWindow = options.XScreenSaver() || (mode == RunMode::Preview && options.PreviewParent);
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
                                options.HostArguments.contains(QStringLiteral("-platform"));
    return hostWindow && !platformChosen && !qEnvironmentVariableIsEmpty("DISPLAY");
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
    const std::optional<RunMode> mode = ChooseRunMode(options);
    if (!mode) {
        return 0;
    }
    qCDebug(lcApp) << "run mode" << static_cast<int>(*mode) << "for" << options.HostArguments;

    const QString packagePath =
        options.PackagePath.isEmpty() ? QString::fromStdString(RunningProgramFile()) : options.PackagePath;
    // The Flash part (and the web engine with it) is loaded only for a saver that plays
    // a movie, and before the application object, as the engine's set-up must be.
    const bool holdsMovie = *mode != RunMode::Preview && HoldsMovie(packagePath);
    std::optional<FlashModule> flashModule;
    if (holdsMovie && *mode == RunMode::MainSaver) {
        flashModule.emplace(FlashModuleCandidates());
        flashModule->Prepare();
    }
    // Qt's own -platform option, after the program's arguments; the application keeps
    // the argument vector for its whole life.
    std::vector<char*> qtArgs(argv, argv + argc);
    char platformOption[] = "-platform";
    char x11Platform[] = "xcb";
    if (RunsInAnX11Host(options, *mode)) {
        qtArgs.insert(qtArgs.end(), {platformOption, x11Platform});
    }
    int qtArgc = static_cast<int>(qtArgs.size());
    qtArgs.push_back(nullptr);
    QApplication app(qtArgc, qtArgs.data());
    QApplication::setApplicationName(QStringLiteral("Screen Saver"));
    QApplication::setQuitOnLastWindowClosed(false);

    QtSettingsStore store;
    if (*mode == RunMode::ConfigBox) {
        // The host's parent window (/c:1234) means nothing on Linux: the dialog stands
        // on its own, centred.
        const bool flashMissing = holdsMovie && !FindFlashModule(FlashModuleCandidates());
        ConfigWindow dialog(packagePath, {store, &OpenLink, SystemClock(), flashMissing});
        if (const std::optional<int> code = dialog.Start()) {
            return *code;
        }
        QObject::connect(&dialog, &QDialog::finished, &app,
                         [&dialog] { QCoreApplication::exit(dialog.ExitCode()); });
        // Stopped from outside, it closes as if the user had: the settings are kept.
        WatchTerminationSignals(app, [&dialog] { dialog.reject(); });
        dialog.show();
        return QApplication::exec();
    }

    // What the saver asks of the world.
    SystemDesktop desktop;
    GstMediaPlayer media;
    // Without a movie the view is never asked for one.
    const std::unique_ptr<FlashView> flash =
        flashModule ? flashModule->MakeView(std::getenv("TESSAVIRO_RUFFLE_DIR"), SystemClock())
                    : std::make_unique<NoFlashView>();
    TransitionEngine engine(SystemClock());
    TSSWindow window(options, packagePath, *mode, {{desktop, media, *flash, SystemClock(), engine}, store});
    WatchTerminationSignals(app, [&window] { window.Terminate(); });
    if (const std::optional<int> code = window.Start()) {
        return *code;
    }
    window.show();
    const int status = QApplication::exec();
    // A wallpaper change still under way finishes before the process ends.
    desktop.WaitForWallpaper();
    return status;
}

} // namespace tessaviro
