/*
 * Gives each test a private home. The constructor points HOME and XDG_CONFIG_HOME into a temporary
 * directory owned by the object. The helpers then write or read settings files under its
 * config/Tessaviro directory, named by SettingsFileName so they match the store's plain file for a
 * title.
 */
#include "settings/support/SettingsHome.h"

#include "settings/StoredSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tessaviro::testing {

SettingsHome::SettingsHome() {
    if (!QCoreApplication::instance()) {
        // argc and argv are static because QCoreApplication keeps referring to them after
        // construction; the application is created with new and never deleted, so it lasts for the
        // rest of the process.
        static int argc = 1;
        static char name[] = "settings_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    EXPECT_TRUE(home_.isValid());
    setenv("HOME", home_.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8().constData(), 1);
}

QString SettingsHome::Dir() const {
    return home_.filePath("config/Tessaviro");
}

QString SettingsHome::PathOf(const std::string& title) const {
    return Dir() + "/" + QString::fromStdString(SettingsFileName(title));
}

void SettingsHome::Leave(const std::string& title, const QByteArray& text) const {
    LeaveFile(QString::fromStdString(SettingsFileName(title)), text);
}

void SettingsHome::LeaveFile(const QString& fileName, const QByteArray& text) const {
    QDir().mkpath(Dir());
    QFile f(Dir() + "/" + fileName);
    // Truncate replaces any earlier text, so each Leave starts the file over.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QString SettingsHome::Text(const std::string& title) const {
    return TextOf(PathOf(title));
}

QString SettingsHome::TextOf(const QString& path) const {
    QFile f(path);
    // A file that cannot be opened reads as an empty string, the same as one with no text.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace tessaviro::testing
