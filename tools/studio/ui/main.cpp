// tessaviro-studio: makes and edits savers in a window. main only reads the command
// line, loads the Flash part where it is installed (before the application object, as
// the web engine's set-up must be) and opens the window.
#include "flash/FlashModuleLoader.h"
#include "ui/StudioWindow.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr const char* kUsage =
    "Usage: tessaviro-studio [FILE]\n"
    "\n"
    "Makes and edits screen savers in a window: add pictures, clips, Flash movies and\n"
    "music, set captions, times, the background and the transitions, watch the real\n"
    "show in the window, then build the saver, try it full screen, install it as your\n"
    "screen saver or export it as a video.\n"
    "\n"
    "FILE may be a project folder, its manifest.json, or a saver (a .scr file or any\n"
    "file carrying a package), which opens as a new project. Without FILE the window\n"
    "starts with a new project, after offering to recover work that was not saved.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Show this help.\n"
    "  --version      Show the version.\n"
    "\n"
    "A project is a folder: manifest.json (the format tessaviro-pkg build reads) and\n"
    "the files it names, with paths relative to the folder, so the folder can move.\n"
    "\n"
    "Exit status: 0 closed normally, 2 bad usage.\n";

} // namespace

int main(int argc, char** argv) {
    std::optional<QString> file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tessaviro Studio %s\n", TESSAVIRO_VERSION);
            return 0;
        }
        if (argv[i][0] == '-' && argv[i][1] != '\0' && std::strcmp(argv[i], "--") != 0 &&
            std::strncmp(argv[i], "-platform", 9) != 0 && std::strncmp(argv[i], "-style", 6) != 0) {
            std::fprintf(stderr, "tessaviro-studio: unknown option %s\nTry 'tessaviro-studio --help'.\n",
                         argv[i]);
            return 2;
        }
        if (std::strncmp(argv[i], "-platform", 9) == 0 || std::strncmp(argv[i], "-style", 6) == 0) {
            ++i; // Qt's own, with its value
            continue;
        }
        if (file) {
            std::fputs("tessaviro-studio: only one FILE may be given\nTry 'tessaviro-studio --help'.\n",
                       stderr);
            return 2;
        }
        file = QString::fromLocal8Bit(std::strcmp(argv[i], "--") == 0 && i + 1 < argc ? argv[++i] : argv[i]);
    }

    // Flash slides preview in the window only where the Flash part is installed; the
    // web engine it brings starts no process until a movie plays.
    std::optional<tessaviro::FlashModule> flash;
    if (tessaviro::FindFlashModule(tessaviro::FlashModuleCandidates())) {
        flash.emplace(tessaviro::FlashModuleCandidates());
        flash->Prepare();
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaviro Studio"));
    QApplication::setOrganizationName(QStringLiteral("tessaviro"));
    QApplication::setDesktopFileName(QStringLiteral("tessaviro-studio"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tessaviro")));

    tessaviro::studio::StudioWindow window(flash ? &*flash : nullptr);
    window.show();
    window.Start(file);
    return QApplication::exec();
}
