/*
 * Turns a project's manifest into a saver file. The files the manifest names are taken from the
 * project folder through a source that checks each one and turns sideways photos upright in
 * memory. Banner and preview bitmaps are then made where the project has no bitmap for them. The
 * package is written together with the player program unless the request is bare. A cancel flag is
 * polled while files are looked up and by the writer. SaverBuildJob runs the same build on its own
 * thread and reports progress and the end on the job object's thread.
 */
#include "core/SaverBuild.h"

#include "core/MediaKinds.h"
#include "core/PhotoInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace tessaviro::studio {
namespace {

// access with X_OK asks whether the current user may execute the path; an empty path is refused
// before the call.
bool IsProgram(const QString& path) {
    return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

// Counts files the way the stored callback in BuildSaver does, skipping empty names on both sides,
// so progress runs against the same total.
int FilesNamed(const pkg::Manifest& m) {
    int n = 0;
    for (const QString* path : {&m.flashPlayer, &m.preview, &m.banner, &m.background}) {
        n += path->isEmpty() ? 0 : 1;
    }
    for (const auto& item : m.slides) {
        n += item.file.isEmpty() ? 0 : 1;
    }
    for (const auto& mask : m.masks) {
        n += mask.file.isEmpty() ? 0 : 1;
    }
    for (const auto& item : m.melodies) {
        n += item.file.isEmpty() ? 0 : 1;
    }
    return n;
}

// Only the extension decides; a chosen .bmp is stored as it is.
bool IsBitmap(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
}

// The dialog and the preview window show Windows bitmaps only: a picture of another
// kind chosen for them, or none at all (then the first picture slide), is made into
// one of their size.
Status FillBitmap(std::vector<uint8_t>& bytes, std::optional<FileRef>& file, const QString& chosen,
                  const pkg::Manifest& m, const QString& folder, int width, int height, const char* item) {
    // Three cases. With nothing chosen, the first picture slide is the source. A chosen bitmap
    // needs nothing. Any other chosen picture is converted.
    QString source = chosen;
    if (source.isEmpty()) {
        for (const auto& slide : m.slides) {
            if (SlideKindOfFile(slide.file) == MediaKind::Picture) {
                source = slide.file;
                break;
            }
        }
        // No picture slide either: the content stays as loaded and the build goes on.
        if (source.isEmpty()) {
            return {};
        }
    } else if (IsBitmap(source)) {
        return {};
    }
    Result<std::vector<uint8_t>> bitmap =
        MakeBitmapFromPicture(QDir(folder).absoluteFilePath(source), width, height);
    if (!bitmap) {
        if (chosen.isEmpty()) {
            return {}; // a saver without a made-up banner is still a saver
        }
        // A picture the person chose that cannot be made into a bitmap fails the build, with the
        // item name ("banner" or "preview") added to the error.
        return std::move(bitmap).About(item).status();
    }
    // The made bytes take the place of the file reference for this item.
    bytes = std::move(*bitmap);
    file.reset();
    return {};
}

// The manifest's name for a stored file of the package; empty for one the build made.
QString NamedFile(const pkg::Manifest& m, const PartRef& ref) {
    // An index past the end of its list gives an empty name, and so no progress step.
    const auto at = [&](const auto& list) {
        return ref.index < list.size() ? list[ref.index].file : QString();
    };
    switch (ref.part) {
    case PackagePart::FlashPlayer:
        return m.flashPlayer;
    case PackagePart::Preview:
        return m.preview;
    case PackagePart::Banner:
        return m.banner;
    case PackagePart::Background:
        return m.background;
    case PackagePart::Slide:
        return at(m.slides);
    case PackagePart::Mask:
        return at(m.masks);
    case PackagePart::Melody:
        return at(m.melodies);
    }
    return {};
}

} // namespace

// For name "tessaviro", the application directory's tessaviro is tried first. Without an
// application object there is no such directory to ask, so only `built` is tried.
QString ProgramPath(const QString& name, const QString& built) {
    if (QCoreApplication::instance() != nullptr) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
        if (IsProgram(beside)) {
            return beside;
        }
    }
    return IsProgram(built) ? built : QString();
}

QString DefaultPlayerPath() {
#ifdef TESSAVIRO_PLAYER_PATH
    return ProgramPath(QStringLiteral("tessaviro"), QStringLiteral(TESSAVIRO_PLAYER_PATH));
#else
    return ProgramPath(QStringLiteral("tessaviro"), {});
#endif
}

pkg::ManifestFileSource ProjectFileSource(const QString& projectFolder) {
    const pkg::ManifestFileSource files = pkg::FileRefsBeside(projectFolder);
    // The lambda holds copies of files and projectFolder, so the source stays usable after this
    // function returns.
    return [files, projectFolder](const QString& path) -> Result<pkg::ManifestFile> {
        // The plain checks first (a regular file, not too large), for pictures too.
        Result<pkg::ManifestFile> file = files(path);
        // Files failing the plain checks, and every non-picture, come back from the plain source
        // unchanged.
        if (!file || SlideKindOfFile(path) != MediaKind::Picture) {
            return file;
        }
        const QString absolute = QDir(projectFolder).absoluteFilePath(path);
        // Orientation 1 means as stored (see TurnedUpright), so the picture stays a file the
        // writer reads. Any other value loads the turned bytes into memory.
        if (ReadPhotoInfo(absolute).Orientation == 1) {
            return file;
        }
        Result<std::vector<uint8_t>> upright = PackedFileBytes(absolute);
        if (!upright) {
            return upright.error();
        }
        return pkg::ManifestFile(std::move(*upright));
    };
}

Status BuildSaver(const pkg::Manifest& manifest, const QString& projectFolder,
                  const SaverBuildRequest& request, const BuildProgress& progress,
                  const std::atomic<bool>* cancel) {
    QString player;
    // A bare build needs no player, so none is looked for.
    if (!request.bare) {
        player = request.player.isEmpty() ? DefaultPlayerPath() : request.player;
        if (player.isEmpty()) {
            return Fail("no player program found to make the saver of");
        }
    }
    // cancel may be null; this lambda covers both cases.
    const auto cancelled = [&] { return cancel != nullptr && cancel->load(); };
    const pkg::ManifestFileSource files = ProjectFileSource(projectFolder);
    // Only photos to turn upright take time here; the other files are only looked at.
    const pkg::ManifestFileSource source = [&](const QString& path) -> Result<pkg::ManifestFile> {
        // Checking before each lookup lets a cancel stop loading before any further photo is
        // turned upright.
        if (cancelled()) {
            return Fail("cancelled");
        }
        return files(path);
    };
    Result<PackageContent> content = pkg::LoadManifestStreamed(manifest, source);
    if (!content) {
        return content.status();
    }
    // Banner, then preview, each made only where FillBitmap finds it needed, at the fixed sizes of
    // SaverBuildPictures.h.
    if (Status s = FillBitmap(content->banner, content->bannerFile, manifest.banner, manifest, projectFolder,
                              kBannerWidth, kBannerHeight, "banner");
        !s) {
        return s;
    }
    if (Status s = FillBitmap(content->preview, content->previewFile, manifest.preview, manifest,
                              projectFolder, kPreviewWidth, kPreviewHeight, "preview");
        !s) {
        return s;
    }
    const int total = FilesNamed(manifest);
    int done = 0;
    WriteControl control;
    control.cancel = cancel;
    // NamedFile maps the writer's part back to the manifest's name. Parts the build made have no
    // name and take no progress step, and an empty progress callback is never called.
    control.stored = [&](const PartRef& part) {
        const QString named = NamedFile(manifest, part);
        if (!named.isEmpty() && progress) {
            progress(++done, total, named);
        }
    };
    return WritePackage(*content, request.output.toStdString(), player.toStdString(), control);
}

SaverBuildJob::SaverBuildJob(pkg::Manifest manifest, QString projectFolder, SaverBuildRequest request,
                             QObject* parent)
    : QObject(parent), manifest_(std::move(manifest)), folder_(std::move(projectFolder)),
      request_(std::move(request)) {}

// Setting the flag first lets the build stop at its next check. Waiting keeps the thread from
// touching members of a destroyed object.
SaverBuildJob::~SaverBuildJob() {
    if (thread_) {
        cancel_ = true;
        thread_->wait();
    }
}

void SaverBuildJob::Start() {
    // A second Start is ignored, even after the first build has ended, so each job builds once.
    if (thread_) {
        return;
    }
    // Runs on the new thread. outcome_ is written there and read only once the thread has
    // finished.
    thread_.reset(QThread::create([this] {
        outcome_ = BuildSaver(
            manifest_, folder_, request_,
            [this](int done, int total, const QString& item) {
                // Each step is posted as a queued call to the job object's thread, so progress
                // slots never run on the worker.
                QMetaObject::invokeMethod(
                    this, [this, done, total, item] { emit progress(done, total, item); },
                    Qt::QueuedConnection);
            },
            &cancel_);
    }));
    // With `this` as context, the lambda runs on the job's thread after the worker has ended, when
    // outcome_ is final.
    connect(thread_.get(), &QThread::finished, this, [this] {
        emit finished(outcome_.ok(),
                      outcome_.ok() ? QString() : QString::fromStdString(outcome_.error().Text()));
    });
    thread_->start();
}

void SaverBuildJob::Cancel() {
    // Only sets the flag. The build notices it at its next check, fails, and finished is still
    // emitted.
    cancel_ = true;
}

// False before Start and after the thread ends.
bool SaverBuildJob::IsRunning() const {
    return thread_ && thread_->isRunning();
}

} // namespace tessaviro::studio
