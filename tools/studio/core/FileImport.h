#pragma once

#include "base/Result.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tessaviro::studio {

// Bringing a user's files into a project: each file gets a place of its own under the
// project's media/ folder (a hard link where the file system allows, else a copy), so
// the project stays one self-contained folder that can move between machines.

// What a file is wanted as; decides which files are taken and which are skipped.
enum class ImportRole {
    Slides,   // pictures, clips and Flash movies (SlideKindOfFile)
    Melodies, // IsMelodyFile
    Pictures, // masks, the background, banner and preview: pictures only
};

// A file left out, and why ("not a picture, clip or movie", "cannot read: ...").
struct SkippedFile {
    QString path;
    QString reason;
};

// The files an add takes, in order: files as given, folders expanded to their
// supported files in name order, recursively (a folder's files before its subfolders).
struct ImportPlan {
    QStringList files;
    std::vector<SkippedFile> skipped;
};
ImportPlan PlanImport(const QStringList& paths, ImportRole role);

// Orders file names as people number them: "photo 9" before "photo 10" (runs of digits
// by their value), letter case ignored; negative, zero or positive like strcmp.
int CompareFileNames(const QString& a, const QString& b);

// The project's media folder, relative to the project ("media").
QString MediaFolderName();

// Brings one file into `projectFolder`: a file already inside the folder keeps its
// place; any other gets media/<its name>, made unique ("photo-2.jpg") without ever
// replacing a file. Gives the path relative to the project folder.
Result<QString> BringIntoProject(const QString& projectFolder, const QString& source);

// Places `source` at `target` (a new name: an existing file is never replaced), as a
// hard link where the file system allows, else as a copy.
Status LinkOrCopyFile(const QString& source, const QString& target);

// One file brought in: where it came from and its path relative to the project.
struct ImportedFile {
    QString source;
    QString relative;
};

struct ImportResult {
    std::vector<ImportedFile> files; // in the plan's order
    std::vector<SkippedFile> skipped;
    bool cancelled = false; // when set, nothing stays brought in and `files` is empty
};

// Receives (files done, files in all) after each file.
using ImportProgress = std::function<void(int done, int total)>;

// Brings every file of `plan` into the project, in order; a file that cannot be
// brought in is skipped and reported. Cancelling removes what this call brought in.
ImportResult ImportFiles(const QString& projectFolder, const ImportPlan& plan,
                         const ImportProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// The same on a worker thread, for adds of many files: progress() after each file,
// finished() once with the result (also after Cancel()). Delete it only after
// finished(), or let its parent do so: the destructor cancels and waits.
class FileImportJob : public QObject {
    Q_OBJECT

public:
    FileImportJob(QString projectFolder, ImportPlan plan, QObject* parent = nullptr);
    ~FileImportJob() override;

    void Start();
    void Cancel();
    bool IsRunning() const;
    // Valid after finished().
    const ImportResult& Result() const { return result_; }

signals:
    void progress(int done, int total);
    void finished();

private:
    QString folder_;
    ImportPlan plan_;
    ImportResult result_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::unique_ptr<QThread> thread_;
};

} // namespace tessaviro::studio
