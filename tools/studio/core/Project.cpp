/*
 * A project is a folder holding manifest.json and its media, and Project opens, creates, saves and
 * relocates one. A new or extracted project lives in a working folder under UnsavedRoot, marked by
 * a hidden file. SaveAs moves or copies that folder to a chosen place and then calls Save, which
 * writes the manifest. The modified state follows the undo stack's clean state and is signalled as
 * modifiedChanged. Missing and Relocate check file references in the manifest, and Relocate brings
 * a replacement in through BringIntoProject.
 */
#include "core/Project.h"

#include "core/Autosave.h"
#include "core/FileImport.h"
#include "core/ProjectEdits.h"
#include "package/Cp1252.h"
#include "pkg/ExtractProject.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>

namespace tessaviro::studio {
namespace {

// Marks a working folder: only a folder that holds it is ever removed as unsaved, so a
// user's own folder is never deleted by mistake.
const QString kUnsavedMarker = QStringLiteral(".studio-unsaved");

std::string Text(const QString& s) {
    return s.toStdString();
}

// QSaveFile replaces the file only on commit, so a failed write leaves the previous contents in
// place.
Status WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return Fail(Text(path), "cannot write: " + Text(file.errorString()));
    }
    return {};
}

// Hidden and system entries are counted, so a folder holding only dotfiles is not empty. An
// existing regular file gives false.
bool IsEmptyOrAbsent(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists()) {
        return true;
    }
    return info.isDir() &&
           QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A new folder of its own under root, named by the time it was made.
Result<QString> NewWorkingFolder(const QString& root) {
    if (!QDir().mkpath(root)) {
        return Fail(Text(root), "cannot create the folder");
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // mkdir fails when the name exists, so up to 100 random 16-bit hex suffixes are tried after
    // the time stamp.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            stamp + QLatin1Char('-') + QString::number(QRandomGenerator::global()->generate() & 0xffff, 16);
        if (QDir(root).mkdir(name)) {
            const QString folder = QDir(root).absoluteFilePath(name);
            // The marker lets DiscardUnsaved recognise the folder as removable.
            if (Status s = WriteWhole(folder + QLatin1Char('/') + kUnsavedMarker, {}); !s) {
                return s.error();
            }
            return folder;
        }
    }
    return Fail(Text(root), "cannot create a working folder");
}

// Every file of `from` placed under `to` (linked where possible), except the autosave
// and the unsaved marker, which belong to the old place.
Status CopyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) {
        return Fail(Text(to), "cannot create the folder");
    }
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(from).relativeFilePath(file);
        // Compared as relative paths, so only the top-level marker and autosave are skipped; files
        // of those names in subfolders are copied.
        if (relative == kUnsavedMarker || relative == QFileInfo(AutosavePath(from)).fileName()) {
            continue;
        }
        const QString target = QDir(to).absoluteFilePath(relative);
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            return Fail(Text(target), "cannot create its folder");
        }
        // The first failure stops the copy; SaveAs then removes the partial target.
        if (Status s = LinkOrCopyFile(file, target); !s) {
            return s;
        }
    }
    return {};
}

} // namespace

// Shown one-based: index 0 gives "slide 1".
QString ItemRef::Name() const {
    switch (section) {
    case Section::Slide:
        return QStringLiteral("slide %1").arg(index + 1);
    case Section::Mask:
        return QStringLiteral("mask %1").arg(index + 1);
    case Section::Melody:
        return QStringLiteral("melody %1").arg(index + 1);
    case Section::Background:
        return QStringLiteral("background");
    case Section::Banner:
        return QStringLiteral("banner");
    case Section::Preview:
        return QStringLiteral("preview");
    case Section::FlashPlayer:
        return QStringLiteral("Flash player");
    }
    return {};
}

Project::Project(QString folder, Manifest manifest, bool unsaved)
    : folder_(std::move(folder)), manifest_(std::move(manifest)), unsaved_(unsaved) {
    connect(&undo_, &QUndoStack::cleanChanged, this, [this](bool clean) { emit modifiedChanged(!clean); });
}

Project::~Project() = default;

QString Project::UnsavedRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tessaviro/studio/unsaved");
}

QString Project::ManifestFileName() {
    return QStringLiteral("manifest.json");
}

Result<std::unique_ptr<Project>> Project::Open(const QString& path, bool fromAutosave) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return Fail(Text(path), "no such file or folder");
    }
    // Both paths are canonical, which matters for the prefix checks in BringIntoProject and
    // SaveAs.
    const QString folder = info.isDir() ? info.canonicalFilePath() : info.canonicalPath();
    const QString manifestFile = fromAutosave ? AutosavePath(folder)
                                              : (info.isDir() ? folder + QLatin1Char('/') + ManifestFileName()
                                                              : info.canonicalFilePath());
    // A file path is accepted only if it names manifest.json itself. With fromAutosave, its
    // containing folder is used and the name is not checked.
    if (!fromAutosave && info.isFile() && info.fileName() != ManifestFileName()) {
        return Fail(Text(path), "a project's manifest is named " + Text(ManifestFileName()));
    }
    QFile file(manifestFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return Fail(Text(manifestFile), "cannot read: " + Text(file.errorString()));
    }
    Result<Manifest> manifest = pkg::ParseManifest(file.readAll());
    if (!manifest) {
        return Fail(Text(manifestFile), manifest.error().Text());
    }
    // Whether a project is unsaved is read from the marker, so reopening a working folder keeps it
    // unsaved.
    const bool unsaved = QFileInfo::exists(folder + QLatin1Char('/') + kUnsavedMarker);
    std::unique_ptr<Project> project(new Project(folder, std::move(*manifest), unsaved));
    if (fromAutosave) {
        // resetClean leaves the stack with no clean state, so IsModified stays true until a Save.
        project->undo_.resetClean(); // what was recovered is not saved yet
    }
    return project;
}

Result<std::unique_ptr<Project>> Project::CreateUnsaved(const QString& unsavedRoot) {
    Result<QString> folder = NewWorkingFolder(unsavedRoot);
    if (!folder) {
        return folder.error();
    }
    Manifest manifest;
    // A new saver may use every transition until its author chooses.
    for (int effect = 1; effect <= 116; ++effect) {
        manifest.extra.Effect.push_back(uint8_t(effect));
    }
    std::unique_ptr<Project> project(
        new Project(QFileInfo(*folder).canonicalFilePath(), std::move(manifest), true));
    if (Status s = WriteWhole(project->ManifestPath(), pkg::WriteManifest(project->manifest_)); !s) {
        // Removes the new working folder, so a failed creation leaves nothing under the root.
        QDir(*folder).removeRecursively();
        return s.error();
    }
    return project;
}

Result<std::unique_ptr<Project>> Project::OpenSaver(const QString& saverFile, const QString& folder,
                                                    const QString& unsavedRoot) {
    QString target = folder;
    // An empty folder means extracting into a fresh working folder, which carries the marker and
    // so opens as unsaved.
    if (target.isEmpty()) {
        Result<QString> working = NewWorkingFolder(unsavedRoot);
        if (!working) {
            return working.error();
        }
        target = *working;
    } else if (!IsEmptyOrAbsent(target)) {
        return Fail(Text(folder), "the folder is not empty");
    }
    // The folder was empty or new: on failure nothing of ours may stay in it.
    const auto fail = [&](Failure failure) -> Result<std::unique_ptr<Project>> {
        QDir(target).removeRecursively();
        return failure;
    };
    Result<pkg::ExtractReport> report = pkg::ExtractProject(saverFile.toStdString(), target.toStdString());
    if (!report) {
        return fail(report.error());
    }
    if (!report->ManifestWritten()) {
        std::string text;
        // Failures are joined with "; ": two failures "a" and "b" give "a; b".
        for (const Failure& f : report->failures) {
            text += (text.empty() ? "" : "; ") + f.Text();
        }
        return fail(Fail(Text(saverFile), "cannot be read whole: " + text));
    }
    Result<std::unique_ptr<Project>> project = Open(target);
    if (!project) {
        return fail(project.error());
    }
    for (const std::string& note : report->notes) {
        (*project)->notes_ << QString::fromStdString(note);
    }
    return project;
}

QString Project::ManifestPath() const {
    return folder_ + QLatin1Char('/') + ManifestFileName();
}

QString Project::Name() const {
    if (!manifest_.extra.Title.empty()) {
        return QString::fromStdString(Cp1252ToUtf8(manifest_.extra.Title));
    }
    // The title is stored in CP1252 and converted for display.
    return unsaved_ ? QStringLiteral("Untitled") : QFileInfo(folder_).fileName();
}

QString Project::AbsolutePath(const QString& relative) const {
    // cleanPath folds "..": "media/../x.jpg" becomes <folder>/x.jpg. An absolute argument comes
    // back as itself.
    return QDir::cleanPath(QDir(folder_).absoluteFilePath(relative));
}

QString Project::RelativePath(const QString& absolute) const {
    return QDir(folder_).relativeFilePath(absolute);
}

bool Project::IsModified() const {
    return !undo_.isClean();
}

Status Project::Save() {
    if (unsaved_) {
        return Fail(Text(folder_), "the project has no place of its own yet: save it as a new project");
    }
    // The manifest is written before setClean, so a failed write leaves the project marked
    // modified.
    if (Status s = WriteWhole(ManifestPath(), pkg::WriteManifest(manifest_)); !s) {
        return s;
    }
    undo_.setClean();
    DiscardAutosave(folder_);
    return {};
}

Status Project::SaveAs(const QString& target) {
    const QString to = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    if (!IsEmptyOrAbsent(to)) {
        return Fail(Text(target), "the folder is not empty");
    }
    // The trailing '/' keeps "/a/proj2" from counting as inside "/a/proj".
    if (to == folder_ || to.startsWith(folder_ + QLatin1Char('/'))) {
        return Fail(Text(target), "a project cannot be saved inside its own folder");
    }
    bool moved = false;
    if (unsaved_) {
        // The working folder becomes the project: a rename where both lie on one file
        // system, else a copy and the working folder removed after.
        QDir().rmdir(to);
        QDir().mkpath(QFileInfo(to).absolutePath());
        moved = std::rename(QFile::encodeName(folder_).constData(), QFile::encodeName(to).constData()) == 0;
        if (moved) {
            // The marker and autosave belong to the working state, so they are dropped from the
            // new place.
            QFile::remove(to + QLatin1Char('/') + kUnsavedMarker);
            QFile::remove(AutosavePath(to));
        }
    }
    if (!moved) {
        // A saved project is always copied, which leaves its old folder as it was.
        if (Status s = CopyFolder(folder_, to); !s) {
            QDir(to).removeRecursively();
            return s;
        }
        // The working folder is removed only once the copy has succeeded.
        if (unsaved_) {
            QDir(folder_).removeRecursively();
        }
    }
    // folder_ changes before Save, so the manifest goes to the new place. If that Save fails, the
    // project still points there.
    folder_ = QFileInfo(to).canonicalFilePath();
    unsaved_ = false;
    emit folderChanged(folder_);
    return Save();
}

void Project::DiscardUnsaved() {
    // Both tests must hold, so a folder without the marker is never deleted here.
    if (unsaved_ && QFileInfo::exists(folder_ + QLatin1Char('/') + kUnsavedMarker)) {
        QDir(folder_).removeRecursively();
    }
}

std::vector<MissingFile> Project::Missing() const {
    std::vector<MissingFile> missing;
    const auto check = [&](Section section, int index, const QString& path) {
        // Empty references are not missing. A reference that names a folder counts as missing,
        // because only a regular file passes isFile.
        if (!path.isEmpty() && !QFileInfo(AbsolutePath(path)).isFile()) {
            missing.push_back({{section, index}, path});
        }
    };
    check(Section::FlashPlayer, 0, manifest_.flashPlayer);
    check(Section::Preview, 0, manifest_.preview);
    check(Section::Banner, 0, manifest_.banner);
    check(Section::Background, 0, manifest_.background);
    for (size_t i = 0; i < manifest_.slides.size(); ++i) {
        check(Section::Slide, int(i), manifest_.slides[i].file);
    }
    for (size_t i = 0; i < manifest_.masks.size(); ++i) {
        check(Section::Mask, int(i), manifest_.masks[i].file);
    }
    for (size_t i = 0; i < manifest_.melodies.size(); ++i) {
        check(Section::Melody, int(i), manifest_.melodies[i].file);
    }
    return missing;
}

Status Project::Relocate(const ItemRef& item, const QString& newFile) {
    const QString* path = nullptr;
    // Gives nullptr for an index out of range, which becomes "no such item" below.
    const auto at = [&](auto& list) -> const QString* {
        return item.index >= 0 && size_t(item.index) < list.size() ? &list[size_t(item.index)].file : nullptr;
    };
    switch (item.section) {
    case Section::Slide:
        path = at(manifest_.slides);
        break;
    case Section::Mask:
        path = at(manifest_.masks);
        break;
    case Section::Melody:
        path = at(manifest_.melodies);
        break;
    case Section::Background:
        path = &manifest_.background;
        break;
    case Section::Banner:
        path = &manifest_.banner;
        break;
    case Section::Preview:
        path = &manifest_.preview;
        break;
    case Section::FlashPlayer:
        path = &manifest_.flashPlayer;
        break;
    }
    // An empty reference is treated as absent, so Relocate never fills an unset slot.
    if (path == nullptr || path->isEmpty()) {
        return Fail(Text(item.Name()), "no such item");
    }
    // The file is brought in first; if that fails, the manifest is left untouched.
    Result<QString> relative = BringIntoProject(folder_, newFile);
    if (!relative) {
        return relative.error();
    }
    ReplaceFilePath(*this, *path, *relative);
    return {};
}

} // namespace tessaviro::studio
