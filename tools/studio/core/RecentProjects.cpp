/*
 * Keeps the recent-project list as one string list under a single key of an INI-format settings
 * file. Every change reads the stored list, edits it and writes it back at once, so objects on the
 * same file see each other's changes. Folders are stored in one normalised spelling. Folders that
 * have gone are left out when listed but stay in the file.
 */
#include "core/RecentProjects.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tessaviro::studio {
namespace {

const QString kKey = QStringLiteral("recent/projects");

// One spelling per folder, so that the same project is never listed twice.
QString Normalised(const QString& folder) {
    // canonicalFilePath resolves links but is empty for a path that does not exist, so such a
    // folder gets its cleaned absolute path instead.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

} // namespace

RecentProjects::RecentProjects(QString settingsFile) : file_(std::move(settingsFile)) {}

QString RecentProjects::DefaultSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tessaviro/studio.conf");
}

QStringList RecentProjects::Stored() const {
    return QSettings(file_, QSettings::IniFormat).value(kKey).toStringList();
}

void RecentProjects::Store(const QStringList& folders) {
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(kKey, folders);
    // Writes the file now rather than when the settings object goes.
    settings.sync();
}

QStringList RecentProjects::List() const {
    QStringList list;
    for (const QString& folder : Stored()) {
        // A folder that exists again later is listed again, since nothing here deletes its entry.
        if (QFileInfo(folder).isDir()) {
            list << folder;
        }
    }
    return list;
}

void RecentProjects::Add(const QString& folder) {
    const QString entry = Normalised(folder);
    QStringList folders = Stored();
    // Removing before prepending keeps one entry per folder: adding B to [A, B, C] gives [B, A,
    // C].
    folders.removeAll(entry);
    folders.prepend(entry);
    // With kMaxProjects 10, adding an eleventh distinct folder drops the last and oldest entry.
    while (folders.size() > kMaxProjects) {
        folders.removeLast();
    }
    Store(folders);
}

void RecentProjects::Remove(const QString& folder) {
    QStringList folders = Stored();
    folders.removeAll(Normalised(folder));
    Store(folders);
}

} // namespace tessaviro::studio
