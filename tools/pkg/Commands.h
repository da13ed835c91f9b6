#pragma once

#include <string>
#include <vector>

namespace tessaviro::pkg {

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // the package, an item or an input file cannot be read
inline constexpr int kExitUsage = 2;  // bad command line

using Args = std::vector<std::string>;
using CommandFunction = int (*)(const Args& args);

struct Command {
    const char* name;
    CommandFunction run;
    const char* usage;   // the arguments after the command's name
    const char* summary; // one line for --help
};

// The program `name` in this tool's own directory (an installed set of programs), or
// empty when it is not there.
std::string BesideThisTool(const std::string& name);

// Prints "tessaviro-pkg: <message>" on stderr.
void PrintError(const std::string& message);
// Prints the command's usage on stderr and returns kExitUsage.
int UsageError(const std::string& command, const std::string& problem);

int RunInspect(const Args& args);
int RunExtract(const Args& args);
int RunVerify(const Args& args);
int RunBuild(const Args& args);
int RunRenderSlide(const Args& args);
int RunRenderBackground(const Args& args);
int RunThumbnail(const Args& args);
int RunInstallSaver(const Args& args);
int RunUninstallSaver(const Args& args);

} // namespace tessaviro::pkg
