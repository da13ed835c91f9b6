#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <string>

namespace tessaviro::testing {

// A home of its own for the settings a test reads and writes: HOME and
// XDG_CONFIG_HOME in a temporary directory, which goes with the object. Also starts
// the QCoreApplication QSettings wants, once per process.
class SettingsHome {
public:
    SettingsHome();

    bool Valid() const { return home_.isValid(); }
    QString Path() const { return home_.path(); }
    // $XDG_CONFIG_HOME/Tessaviro.
    QString Dir() const;
    // The file a title's settings take when no other title holds its name.
    QString PathOf(const std::string& title) const;

    // A file as a person left it.
    void Leave(const std::string& title, const QByteArray& text) const;
    void LeaveFile(const QString& fileName, const QByteArray& text) const;
    // The file's text; empty when there is none.
    QString Text(const std::string& title) const;
    QString TextOf(const QString& path) const;

private:
    QTemporaryDir home_;
};

} // namespace tessaviro::testing
