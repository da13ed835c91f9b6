#pragma once

#include "base/Result.h"
#include "pkg/Manifest.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessaviro::studio {

using pkg::Manifest;
using pkg::ManifestItem;
using pkg::ManifestMask;

// What an edit touched, so that a view updates only that.
struct ProjectChange {
    enum Part : uint32_t {
        Slides = 1,
        Show = 2,  // the header's settings
        Texts = 4, // title, links, about text... and the effect list
        Melodies = 8,
        Masks = 16,
        Pictures = 32, // background, banner, preview, Flash player
        Everything = 63,
    };
    uint32_t parts = 0;
    // With Slides: true when rows were added, removed or moved (reload the list);
    // otherwise slideRows are the rows whose fields changed.
    bool slideListChanged = false;
    std::vector<int> slideRows;

    bool Touches(Part part) const { return (parts & part) != 0; }
};

// Where a manifest names a file.
enum class Section { Slide, Mask, Melody, Background, Banner, Preview, FlashPlayer };

struct ItemRef {
    Section section = Section::Slide;
    int index = 0; // slides, masks and melodies only

    // "slide 3" (counted from 1, as people count), "background"...
    QString Name() const;
    bool operator==(const ItemRef&) const = default;
};

// A file the manifest names that is not there: which item, and the path as written.
struct MissingFile {
    ItemRef item;
    QString path;
};

// A saver being made: a folder holding manifest.json (the manifest `tessaviro-pkg build`
// reads, paths relative to the folder) and the files it names, with the undo history of
// this session. Every change goes through the undo stack (see ProjectEdits.h).
class Project : public QObject {
    Q_OBJECT

public:
    // A project folder, or its manifest.json. With fromAutosave the content comes from
    // the autosave left by a session that did not end well, and counts as modified.
    static Result<std::unique_ptr<Project>> Open(const QString& path, bool fromAutosave = false);
    // A new, empty project in a working folder of its own under `unsavedRoot` (see
    // UnsavedRoot); "Save as" moves it where the user wants it.
    static Result<std::unique_ptr<Project>> CreateUnsaved(const QString& unsavedRoot = UnsavedRoot());
    // A saver (.scr) opened as a project: its files and manifest are written to `folder`
    // (empty: a new working folder), which must be empty or not yet exist. Fails, and
    // leaves no project, when any part of the saver cannot be read.
    static Result<std::unique_ptr<Project>> OpenSaver(const QString& saverFile, const QString& folder = {},
                                                      const QString& unsavedRoot = UnsavedRoot());

    // $XDG_DATA_HOME/tessaviro/studio/unsaved: where new projects live until saved.
    static QString UnsavedRoot();
    static QString ManifestFileName(); // "manifest.json"

    ~Project() override;

    // Writes manifest.json (replaced only when complete) and marks the project unmodified.
    // A project still in its working folder must be saved with SaveAs.
    Status Save();
    // Moves a working folder, or copies a saved project's folder, to `folder` (which must
    // be empty or not exist), then saves there. The project then lives in `folder`.
    Status SaveAs(const QString& folder);
    // Removes the working folder of a project never saved (the user chose not to keep it).
    // Nothing for a saved project.
    void DiscardUnsaved();

    const Manifest& Content() const { return manifest_; }
    QString Folder() const { return folder_; }
    QString ManifestPath() const;
    // The title text, else the folder's name.
    QString Name() const;
    QString AbsolutePath(const QString& relative) const;
    // The path to write in the manifest for a file inside the folder.
    QString RelativePath(const QString& absolute) const;
    bool IsModified() const;
    // Still in its working folder: never saved where the user chose.
    bool IsUnsaved() const { return unsaved_; }

    QUndoStack& UndoStack() { return undo_; }

    // Opened from a saver: what it holds that the project cannot say, one line each (a
    // rebuild differs from the original there).
    const QStringList& Notes() const { return notes_; }

    // Every file the manifest names that is not there (a moved or deleted file), in
    // manifest order.
    std::vector<MissingFile> Missing() const;
    // The missing file of `item` found at `newFile`: brought into the project and named
    // instead, for every item that named the same missing path, as one undoable edit.
    Status Relocate(const ItemRef& item, const QString& newFile);

signals:
    void changed(const tessaviro::studio::ProjectChange& change);
    void modifiedChanged(bool modified);
    // The folder changed (SaveAs).
    void folderChanged(const QString& folder);

private:
    friend class ProjectEditor;

    Project(QString folder, Manifest manifest, bool unsaved);

    // For the edits: the one way the manifest changes.
    Manifest& MutableContent() { return manifest_; }
    void NotifyChanged(const ProjectChange& change) { emit changed(change); }

    QString folder_;
    Manifest manifest_;
    bool unsaved_ = false;
    QStringList notes_;
    QUndoStack undo_;
};

} // namespace tessaviro::studio
