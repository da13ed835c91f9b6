/*
 * Sets up and removes the tessaviro-idle watcher for a saver's installed copy. SetUpIdle writes
 * the watcher's configuration, then tries a systemd user unit, which it writes from a template and
 * enables through systemctl --user. If no user manager answers or enabling fails, it falls back to
 * an XDG autostart entry. TearDownIdle undoes all of it, but only when the configuration names the
 * same copy. The unit and autostart paths are both built from the directory that holds the idle
 * configuration file, so they share that configuration home.
 */
#include "IdleSetup.h"

#include "Commands.h"
#include "IdleTexts.h"
#include "Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawnp so that systemctl inherits this process's whole environment.
extern char** environ;

namespace tessaviro::pkg {
namespace {

using idle::IdleConfigPath;

// Used both as the unit's file name and as the argument to enable and disable, so the two always
// agree.
constexpr const char* kUnitName = "tessaviro-idle.service";

// The watcher beside this tool (an installed pair), else the build tree's.
std::string IdleProgram() {
    const std::string beside = BesideThisTool("tessaviro-idle");
    // BesideThisTool returns an empty string when there is no watcher next to this tool; the
    // build-time TESSAVIRO_IDLE_PATH is used then.
    return beside.empty() ? TESSAVIRO_IDLE_PATH : beside;
}

// Replaces every "@TESSAVIRO_IDLE@" in a template with the program path. The search resumes after
// the inserted text, so a path that itself contains the key is not expanded again and the loop
// ends.
std::string Filled(std::string_view text, const std::string& program) {
    std::string out(text);
    const std::string key = "@TESSAVIRO_IDLE@";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + program.size())) {
        out.replace(at, key.size(), program);
    }
    return out;
}

// Runs `systemctl --user ARGS...` quietly; true when it exits 0. Its arguments are
// ours, never the user's input.
bool SystemctlUser(std::vector<std::string> args) {
    // The arguments vector is owned here and not resized after this insert. That keeps the char
    // pointers taken below valid until the spawn has copied them.
    args.insert(args.begin(), {"systemctl", "--user", "--quiet"});
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go to /dev/null so that systemctl's own messages do not mix with this
    // tool's report.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH for systemctl. A non-zero return means no child was started,
    // which counts as failure.
    const int spawned = ::posix_spawnp(&pid, "systemctl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal is not WIFEXITED and so counts as failure, like a non-zero exit.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The user's configuration directory, the one tessaviro-idle's file lies in.
QString ConfigHome() {
    const QString config = IdleConfigPath();
    // An empty result would make the paths below relative to the root. Both SetUpIdle and
    // TearDownIdle return before building them when IdleConfigPath is empty.
    return config.isEmpty() ? QString() : QFileInfo(config).absolutePath();
}

QString UnitPath() {
    // For a configuration file in /home/u/.config this gives
    // /home/u/.config/systemd/user/tessaviro-idle.service.
    return ConfigHome() + QStringLiteral("/systemd/user/") + QLatin1String(kUnitName);
}

QString AutostartPath() {
    return ConfigHome() + QStringLiteral("/autostart/tessaviro-idle.desktop");
}

// Creates the parent directories, then truncates and writes the file. A short write is reported as
// a failure.
Status WriteText(const QString& path, const std::string& text) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return Fail("cannot make the directory of " + path.toStdString());
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        return Fail("cannot write " + path.toStdString());
    }
    return {};
}

} // namespace

std::optional<std::chrono::seconds> ParseSeconds(const std::string& text, bool allowZero) {
    // Only plain digits are accepted, so signs, spaces and an empty string are rejected. The
    // 10-digit limit keeps stoll far from overflow: at most 9999999999 reaches the range check.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const long long value = std::stoll(text);
    // For example, "0" is refused for --after but accepted for --lock-after, and anything above
    // idle::kLongestWait is refused for both.
    if ((value == 0 && !allowZero) || value > idle::kLongestWait.count()) {
        return std::nullopt;
    }
    return std::chrono::seconds(value);
}

Status SetUpIdle(const IdleRequest& request) {
    using namespace idle;
    const QString config = IdleConfigPath();
    if (config.isEmpty()) {
        return Fail("no home directory for tessaviro-idle's configuration");
    }
    IdleSettings settings;
    settings.Saver = QString::fromStdString(request.Copy);
    settings.After = request.After;
    settings.LockAfter = request.LockAfter;
    // An empty Player is not written, so the setting keeps whatever IdleSettings starts with.
    if (!request.Player.empty()) {
        settings.Player = QString::fromStdString(request.Player);
    }
    // WriteIdleConfig reports a problem as text and returns an empty string on success.
    if (const QString problem = WriteIdleConfig(config, settings); !problem.isEmpty()) {
        return Fail(problem.toStdString());
    }
    // The written file is read back and resolved with no command-line options. The figures printed
    // below are then the ones the watcher itself will use, including any value the request left
    // unset.
    const IdleOptions resolved = ResolveIdleOptions({}, ReadIdleConfig(config).Settings);
    const std::string program = IdleProgram();
    std::cout << "tessaviro-idle plays it after " << resolved.After.count() << " s without input"
              << (resolved.LockAfter.count() > 0 ? ", and asks the session to lock after " +
                                                       std::to_string(resolved.LockAfter.count()) + " s of it"
                                                 : std::string())
              << "\n  its configuration: " << config.toStdString() << "\n";

    // One way to start with the session, not both: a session under systemd also runs
    // the autostart entries, and a second watcher would only refuse.
    bool started = false;
    // A zero exit from show-environment is taken to mean that a user manager is reachable.
    if (SystemctlUser({"show-environment"})) {
        const QString unit = UnitPath();
        // The unit file must exist before daemon-reload, or systemd would not see it. A failed
        // reload is not checked, because enable below reports the outcome.
        if (Status written = WriteText(unit, Filled(kIdleUnitTemplate, program)); !written) {
            return written;
        }
        SystemctlUser({"daemon-reload"});
        if (SystemctlUser({"enable", "--now", kUnitName})) {
            // On success, any autostart entry from an earlier fallback is removed so that only one
            // watcher starts.
            QFile::remove(AutostartPath());
            std::cout << "  started with the graphical session by " << unit.toStdString()
                      << " (enabled, running)\n";
            started = true;
        }
    }
    // Reached when there is no user manager or enabling failed. The entry only takes effect at the
    // next login.
    if (!started) {
        const QString entry = AutostartPath();
        if (Status written = WriteText(entry, Filled(kIdleAutostartTemplate, program)); !written) {
            return written;
        }
        std::cout << "  started with the session by " << entry.toStdString() << " (from your next login)\n";
    }
    std::cout << "  sway and other sessions that start neither: add this line to their configuration\n"
                 "  (~/.config/sway/config):  exec "
              << program << "\n";
    return {};
}

// Returns false, not a failure, when there is no configuration or it names another saver. Paths
// are compared in absolute form, so a relative and an absolute spelling of the same copy match.
Result<bool> TearDownIdle(const std::string& copy) {
    using namespace idle;
    const QString config = IdleConfigPath();
    if (config.isEmpty() || !QFileInfo::exists(config)) {
        return false;
    }
    const IdleConfig current = ReadIdleConfig(config);
    if (!current.Settings.Saver || QFileInfo(*current.Settings.Saver).absoluteFilePath() !=
                                       QFileInfo(QString::fromStdString(copy)).absoluteFilePath()) {
        return false;
    }
    // The configuration goes first. If it cannot be removed, the function stops before the unit
    // and entry are touched.
    if (!QFile::remove(config)) {
        return Fail("cannot remove " + config.toStdString());
    }
    const QString unit = UnitPath();
    if (QFileInfo::exists(unit)) {
        // The unit is disabled while its file still exists, then the file is removed and systemd
        // reloaded so that it forgets the unit. systemctl's results are not checked.
        SystemctlUser({"disable", "--now", kUnitName});
        QFile::remove(unit);
        SystemctlUser({"daemon-reload"});
    }
    // Removed whether or not it exists; a missing entry only makes the remove return false.
    QFile::remove(AutostartPath());
    std::cout
        << "  tessaviro-idle no longer plays it: its configuration, unit and autostart entry are gone\n";
    return true;
}

} // namespace tessaviro::pkg
