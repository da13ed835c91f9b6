/*
 * Keeps a project's unsaved state in manifest.autosave.json inside its folder. Autosave watches
 * one Project: every change restarts a single-shot timer, so a burst of changes gives one write
 * after the delay. A return to the unmodified state stops the timer and deletes the file. The free
 * functions let start-up code find such files, HasNewerAutosave for one folder and
 * RecoverableWorkingFolders for never-saved projects under a root.
 */
#include "core/Autosave.h"

#include "core/Project.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace tessaviro::studio {

QString AutosavePath(const QString& projectFolder) {
    return projectFolder + QStringLiteral("/manifest.autosave.json");
}

bool HasNewerAutosave(const QString& projectFolder) {
    const QFileInfo autosave(AutosavePath(projectFolder));
    if (!autosave.isFile()) {
        return false;
    }
    // Saving removes the autosave, so one that is there was written after the last
    // save, unless the manifest was changed since by other means.
    const QFileInfo manifest(projectFolder + QLatin1Char('/') + Project::ManifestFileName());
    // The >= makes equal timestamps count as newer; with no manifest at all, the autosave is all
    // there is.
    return !manifest.exists() || autosave.lastModified() >= manifest.lastModified();
}

void DiscardAutosave(const QString& projectFolder) {
    QFile::remove(AutosavePath(projectFolder));
}

QStringList RecoverableWorkingFolders(const QString& unsavedRoot) {
    QFileInfoList folders = QDir(unsavedRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::vector<std::pair<QDateTime, QString>> found;
    for (const QFileInfo& folder : folders) {
        const QFileInfo autosave(AutosavePath(folder.absoluteFilePath()));
        if (autosave.isFile()) {
            found.emplace_back(autosave.lastModified(), folder.absoluteFilePath());
        }
    }
    // Newest first; stable_sort keeps the directory listing's order among equal times.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList list;
    for (const auto& [time, folder] : found) {
        list << folder;
    }
    return list;
}

// Parented to the project so Qt deletes it with the project, which keeps project_ valid.
Autosave::Autosave(Project& project, std::chrono::milliseconds delay) : QObject(&project), project_(project) {
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    connect(&timer_, &QTimer::timeout, this, &Autosave::Write);
    // Restarting resets the countdown: with the 2000 ms default, changes 1 s apart give one write
    // 2 s after the last.
    connect(&project, &Project::changed, this, [this] { timer_.start(); });
    // Saved, or undone back to the saved state: nothing to recover any more.
    connect(&project, &Project::modifiedChanged, this, [this](bool modified) {
        if (!modified) {
            timer_.stop();
            DiscardAutosave(project_.Folder());
        }
    });
}

void Autosave::Write() {
    (void)Flush();
}

Status Autosave::Flush() {
    timer_.stop();
    const QString path = AutosavePath(project_.Folder());
    // An unmodified project gets no autosave, and any stale one is removed; written is not emitted
    // on this path.
    if (!project_.IsModified()) {
        QFile::remove(path);
        return {};
    }
    QSaveFile file(path);
    const QByteArray json = pkg::WriteManifest(project_.Content());
    Status status;
    // QSaveFile replaces the file only on commit, so a failed or short write leaves the previous
    // autosave in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        status = Fail(path.toStdString(), "cannot write: " + file.errorString().toStdString());
    }
    emit written(status.ok(), status.ok() ? QString() : QString::fromStdString(status.error().Text()));
    return status;
}

} // namespace tessaviro::studio
