/*
 * Puts a generated /bin/sh script first on PATH for the object's lifetime, restoring the saved
 * PATH in the destructor. ScopedQtEnv does the same save-and-restore for any single variable
 * through Qt's environment calls.
 */
#include "platform/support/StandInTool.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tessaviro::testing {

StandInTool::StandInTool(const QString& name, const QString& body) {
    QFile f(dir_.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    oldPath_ = qgetenv("PATH");
    qputenv("PATH", (dir_.path() + ":" + QString::fromLocal8Bit(oldPath_)).toLocal8Bit());
}

StandInTool::~StandInTool() {
    qputenv("PATH", oldPath_);
}

QString StandInTool::ReadLog() const {
    QFile f(Log());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

ScopedQtEnv::ScopedQtEnv(const char* name, const char* value)
    : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    value ? qputenv(name, value) : qunsetenv(name);
}

ScopedQtEnv::~ScopedQtEnv() {
    wasSet_ ? qputenv(name_, old_) : qunsetenv(name_);
}

} // namespace tessaviro::testing
