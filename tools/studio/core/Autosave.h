#pragma once

#include "base/Result.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>

namespace tessaviro::studio {

class Project;

// The project folder's autosave: manifest.autosave.json, the manifest as it stands,
// written a moment after each change and removed when the project is saved.
QString AutosavePath(const QString& projectFolder);

// True when the folder holds an autosave newer than its manifest (or one without a
// manifest): the last session ended with changes it did not save. Offer recovery:
// Project::Open(folder, true).
bool HasNewerAutosave(const QString& projectFolder);

// Throws the autosave away (the user chose the saved state).
void DiscardAutosave(const QString& projectFolder);

// Working folders of projects never saved that hold an autosave: sessions that ended
// without the user deciding, newest first.
QStringList RecoverableWorkingFolders(const QString& unsavedRoot);

// Writes the project's autosave `delay` after the last of a burst of changes, and
// removes it when the project is saved (unmodified again). Lives as long as the project.
class Autosave : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDelay{2000};

    explicit Autosave(Project& project, std::chrono::milliseconds delay = kDefaultDelay);

    // Writes now if a change waits (before the program ends, in tests).
    Status Flush();

signals:
    // After each write, with its outcome: a failure is worth telling once.
    void written(bool ok, const QString& error);

private:
    void Write();

    Project& project_;
    QTimer timer_;
};

} // namespace tessaviro::studio
