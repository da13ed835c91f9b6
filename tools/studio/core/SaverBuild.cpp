#include "core/SaverBuild.h"

#include "core/MediaKinds.h"
#include "core/PhotoInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace tessaviro::studio {
namespace {

bool IsProgram(const QString& path) {
    return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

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

bool IsBitmap(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
}

// The dialog and the preview window show Windows bitmaps only: a picture of another
// kind chosen for them, or none at all (then the first picture slide), is made into
// one of their size.
Status FillBitmap(std::vector<uint8_t>& bytes, const QString& chosen, const pkg::Manifest& m,
                  const QString& folder, int width, int height, const char* item) {
    QString source = chosen;
    if (source.isEmpty()) {
        for (const auto& slide : m.slides) {
            if (SlideKindOfFile(slide.file) == MediaKind::Picture) {
                source = slide.file;
                break;
            }
        }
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
        return std::move(bitmap).About(item).status();
    }
    bytes = std::move(*bitmap);
    return {};
}

} // namespace

QString DefaultPlayerPath() {
    if (QCoreApplication::instance() != nullptr) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/tessaviro");
        if (IsProgram(beside)) {
            return beside;
        }
    }
#ifdef TESSAVIRO_PLAYER_PATH
    if (IsProgram(QStringLiteral(TESSAVIRO_PLAYER_PATH))) {
        return QStringLiteral(TESSAVIRO_PLAYER_PATH);
    }
#endif
    return {};
}

pkg::ManifestFileLoader ProjectFileLoader(const QString& projectFolder) {
    const pkg::ManifestFileLoader plain = pkg::FilesBeside(projectFolder);
    return [plain, projectFolder](const QString& path) -> Result<std::vector<uint8_t>> {
        if (SlideKindOfFile(path) != MediaKind::Picture) {
            return plain(path);
        }
        // The plain loader's checks first (a regular file, not too large), then the
        // picture as packed.
        const QString absolute = QDir(projectFolder).absoluteFilePath(path);
        const QFileInfo info(absolute);
        if (!info.isFile()) {
            return plain(path);
        }
        return PackedFileBytes(absolute);
    };
}

Status BuildSaver(const pkg::Manifest& manifest, const QString& projectFolder,
                  const SaverBuildRequest& request, const BuildProgress& progress,
                  const std::atomic<bool>* cancel) {
    QString player;
    if (!request.bare) {
        player = request.player.isEmpty() ? DefaultPlayerPath() : request.player;
        if (player.isEmpty()) {
            return Fail("no player program found to make the saver of");
        }
    }
    const auto cancelled = [&] { return cancel != nullptr && cancel->load(); };
    const pkg::ManifestFileLoader files = ProjectFileLoader(projectFolder);
    const int total = FilesNamed(manifest);
    int done = 0;
    const pkg::ManifestFileLoader load = [&](const QString& path) -> Result<std::vector<uint8_t>> {
        if (cancelled()) {
            return Fail("cancelled");
        }
        Result<std::vector<uint8_t>> bytes = files(path);
        ++done;
        if (progress) {
            progress(done, total, path);
        }
        return bytes;
    };
    Result<PackageContent> content = pkg::LoadManifest(manifest, load);
    if (!content) {
        return content.status();
    }
    if (Status s = FillBitmap(content->banner, manifest.banner, manifest, projectFolder, kBannerWidth,
                              kBannerHeight, "banner");
        !s) {
        return s;
    }
    if (Status s = FillBitmap(content->preview, manifest.preview, manifest, projectFolder, kPreviewWidth,
                              kPreviewHeight, "preview");
        !s) {
        return s;
    }
    if (cancelled()) {
        return Fail("cancelled");
    }
    return WritePackage(*content, request.output.toStdString(), player.toStdString());
}

SaverBuildJob::SaverBuildJob(pkg::Manifest manifest, QString projectFolder, SaverBuildRequest request,
                             QObject* parent)
    : QObject(parent), manifest_(std::move(manifest)), folder_(std::move(projectFolder)),
      request_(std::move(request)) {}

SaverBuildJob::~SaverBuildJob() {
    if (thread_) {
        cancel_ = true;
        thread_->wait();
    }
}

void SaverBuildJob::Start() {
    if (thread_) {
        return;
    }
    thread_.reset(QThread::create([this] {
        outcome_ = BuildSaver(
            manifest_, folder_, request_,
            [this](int done, int total, const QString& item) {
                QMetaObject::invokeMethod(
                    this, [this, done, total, item] { emit progress(done, total, item); },
                    Qt::QueuedConnection);
            },
            &cancel_);
    }));
    connect(thread_.get(), &QThread::finished, this, [this] {
        emit finished(outcome_.ok(),
                      outcome_.ok() ? QString() : QString::fromStdString(outcome_.error().Text()));
    });
    thread_->start();
}

void SaverBuildJob::Cancel() {
    cancel_ = true;
}

bool SaverBuildJob::IsRunning() const {
    return thread_ && thread_->isRunning();
}

} // namespace tessaviro::studio
