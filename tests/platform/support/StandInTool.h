#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tessaviro::testing {

// A shell script of the given name, first on PATH while the object lives, standing in
// for a desktop tool. The script finds its own directory as "$(dirname "$0")" and
// records into the file "log" there.
class StandInTool {
public:
    StandInTool(const QString& name, const QString& body);
    ~StandInTool();
    StandInTool(const StandInTool&) = delete;
    StandInTool& operator=(const StandInTool&) = delete;

    QString Dir() const { return dir_.path(); }
    QString Log() const { return dir_.filePath("log"); }
    QString ReadLog() const;

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

// Sets (or with nullptr unsets) an environment variable while the object lives.
class ScopedQtEnv {
public:
    ScopedQtEnv(const char* name, const char* value);
    ~ScopedQtEnv();
    ScopedQtEnv(const ScopedQtEnv&) = delete;
    ScopedQtEnv& operator=(const ScopedQtEnv&) = delete;

private:
    const char* name_;
    bool wasSet_;
    QByteArray old_;
};

} // namespace tessaviro::testing
