/*
 * Dispatches tessaviro-pkg's command line: argv[1] picks a row of kCommands, the remaining words
 * become Args for that row's run function, and its return value is the exit status. Help goes to
 * stdout with status 0 when asked for, and to stderr with the usage status when the command is
 * missing or unknown. PrintError and UsageError are the error path shared by all commands: one
 * prefixes the tool's name, the other also prints the command's usage row.
 */
#include "Commands.h"
#include "platform/XdgDirs.h"

#include <cstdio>
#include <iostream>
#include <string_view>

namespace tessaviro::pkg {

// One row per command; a new command is one more row here and its own source file.
constexpr Command kCommands[] = {
    {"inspect", RunInspect, "FILE", "print the package at the end of FILE as JSON"},
    {"extract", RunExtract, "FILE DIR", "write every embedded file of FILE into DIR"},
    {"verify", RunVerify, "FILE", "read the package and every embedded file; print a summary"},
    {"build", RunBuild, "MANIFEST.json -o OUT [--player EXE | --bare]",
     "write a package described by a JSON manifest, appended to the player EXE"},
    {"render-slide", RunRenderSlide, "FILE INDEX --size WxH [--seed N] -o OUT.png",
     "write slide INDEX as the saver composes it for a WxH screen"},
    {"render-background", RunRenderBackground, "FILE --size WxH [--seed N] -o OUT.png",
     "write the background (gradient and background picture) for a WxH screen"},
    {"thumbnail", RunThumbnail, "FILE -o OUT.png --size N [--seed N]",
     "write the first picture slide, composed as on a 16:9 screen, at most N pixels wide"},
    {"install-saver", RunInstallSaver,
     "FILE [--name NAME] [--select] [--player EXE] [--idle [--after S] [--lock-after S]]",
     "copy the saver into the user's data directory and add it to ~/.xscreensaver; with --idle,\n"
     "      make it the saver tessaviro-idle starts when the session is idle (after S seconds,\n"
     "      600 unless given; the session locked after S seconds of saver when --lock-after)"},
    {"uninstall-saver", RunUninstallSaver, "NAME",
     "take the saver NAME out of ~/.xscreensaver or tessaviro-idle and delete its copy (its\n"
     "      settings stay)"},
};

// Exact, case-sensitive match over the table; nullptr for an unknown name.
const Command* FindCommand(std::string_view name) {
    for (const Command& c : kCommands) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

void PrintError(const std::string& message) {
    std::cerr << "tessaviro-pkg: " << message << '\n';
}

int UsageError(const std::string& command, const std::string& problem) {
    PrintError(problem);
    // A command name missing from the table prints only the problem, with no usage line.
    if (const Command* c = FindCommand(command)) {
        std::cerr << "usage: tessaviro-pkg " << c->name << ' ' << c->usage << '\n';
    }
    return kExitUsage;
}

void PrintHelp(std::ostream& out) {
    out << "usage: tessaviro-pkg COMMAND ARGS...\n\n"
           "Builds, inspects, verifies and extracts Tessaviro screen-saver packages (a saver\n"
           "is the player program with a package appended; Windows .scr savers read the same).\n\n"
           "Commands:\n";
    for (const Command& c : kCommands) {
        out << "  " << c.name << ' ' << c.usage << "\n      " << c.summary << '\n';
    }
    out << "\nExit status: 0 success, 1 the package or an item cannot be read (or, for the saver\n"
           "commands, XScreenSaver's list cannot be written), 2 bad usage.\n"
           "The manifest format of build is described in docs/package-manifest.md.\n";
}

} // namespace tessaviro::pkg

int main(int argc, char** argv) {
    using namespace tessaviro::pkg;
    tessaviro::SetUpRuntimeDir(); // the render commands start Qt, which wants one
    if (argc < 2) {
        PrintHelp(std::cerr);
        return kExitUsage;
    }
    const std::string_view name = argv[1];
    // These help words are recognised only in the command's place; "help" later on is an ordinary
    // argument.
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(std::cout);
        return kExitOk;
    }
    const Command* command = FindCommand(name);
    if (!command) {
        PrintError("unknown command \"" + std::string(name) + "\"");
        PrintHelp(std::cerr);
        return kExitUsage;
    }
    Args args(argv + 2, argv + argc);
    // Any argument equal to --help or -h wins over running the command, even one meant as a value:
    // "install-saver F --name -h" prints the usage.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << "usage: tessaviro-pkg " << command->name << ' ' << command->usage << "\n  "
                      << command->summary << '\n';
            return kExitOk;
        }
    }
    return command->run(args);
}
