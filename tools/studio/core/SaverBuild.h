#pragma once

#include "base/Result.h"
#include "core/SaverBuildPictures.h"
#include "pkg/Manifest.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tessaviro::studio {

// The player program a saver is made of: `tessaviro` beside the running program, else
// the build tree's; empty when there is none.
QString DefaultPlayerPath();
// The program `name` of the installed set beside the running program, else `built`
// (its place in the build tree); empty when neither is there.
QString ProgramPath(const QString& name, const QString& built);

// How a build takes the project's files (paths relative to the folder): each one as a
// file the writer reads while it writes, except a photo taken on its side, which is
// turned upright (PackedFileBytes) and so held in memory.
pkg::ManifestFileSource ProjectFileSource(const QString& projectFolder);

struct SaverBuildRequest {
    QString output;
    bool bare = false; // the package alone, with no player (the live preview plays it)
    QString player;    // empty: DefaultPlayerPath()
};

// Receives (files stored, files in all, the file just stored as the manifest names it).
using BuildProgress = std::function<void(int done, int total, const QString& item)>;

// Builds the saver: stores every file the manifest names (relative to `projectFolder`),
// streaming them into the output, makes a banner and a preview from the first picture
// slide when the project has none, and writes the output only when complete. A cancel
// is seen between chunks of a file; it leaves no output file, like any failure (an
// earlier one of that name stays as it was).
Status BuildSaver(const pkg::Manifest& manifest, const QString& projectFolder,
                  const SaverBuildRequest& request, const BuildProgress& progress = {},
                  const std::atomic<bool>* cancel = nullptr);

// The same on a worker thread. The manifest is copied at construction, so the project
// may change while the build runs. Delete it only after finished() (or let its parent):
// the destructor cancels and waits.
class SaverBuildJob : public QObject {
    Q_OBJECT

public:
    SaverBuildJob(pkg::Manifest manifest, QString projectFolder, SaverBuildRequest request,
                  QObject* parent = nullptr);
    ~SaverBuildJob() override;

    void Start();
    void Cancel();
    bool IsRunning() const;
    // Valid after finished().
    const Status& Outcome() const { return outcome_; }
    // Ended because Cancel() was called (no output written).
    bool WasCancelled() const { return cancel_ && !outcome_.ok(); }
    const SaverBuildRequest& Request() const { return request_; }

signals:
    void progress(int done, int total, const QString& item);
    void finished(bool ok, const QString& error);

private:
    pkg::Manifest manifest_;
    QString folder_;
    SaverBuildRequest request_;
    Status outcome_;
    std::atomic<bool> cancel_ = false;
    std::unique_ptr<QThread> thread_;
};

} // namespace tessaviro::studio
