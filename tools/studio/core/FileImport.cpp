/*
 * Turns paths a user picks into an ordered list of files to import, then places each one inside a
 * project folder. PlanImport expands folders depth-first in natural name order and filters each
 * file by role, recording why others were skipped. ImportFiles passes each planned file to
 * BringIntoProject, which leaves a file already under the project where it is and otherwise gives
 * it a unique name under media/, as a hard link or else an exclusive-create copy. FileImportJob
 * runs ImportFiles on a QThread, sharing an atomic cancel flag with it and posting progress back
 * to the job's own thread.
 */
#include "core/FileImport.h"

#include "core/MediaKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tessaviro::studio {
namespace {

// Plenty for photos and clips, yet a cancel is seen within a moment.
constexpr qint64 kCopyBuffer = 1 << 20;

// Decided from the file name alone, so the file need not exist yet; ConsiderFile checks that it is
// a readable regular file afterwards.
bool Takes(ImportRole role, const QString& path) {
    switch (role) {
    case ImportRole::Slides:
        return SlideKindOfFile(path) != MediaKind::Unsupported;
    case ImportRole::Melodies:
        return IsMelodyFile(path);
    case ImportRole::Pictures:
        return SlideKindOfFile(path) == MediaKind::Picture;
    }
    // Reached only for a role value outside the enum.
    return false;
}

QString NotTakenReason(ImportRole role) {
    switch (role) {
    case ImportRole::Slides:
        return QStringLiteral("not a picture, clip or Flash movie");
    case ImportRole::Melodies:
        return QStringLiteral("not a kind of melody the saver plays");
    case ImportRole::Pictures:
        return QStringLiteral("not a picture");
    }
    return {};
}

// CompareFileNames returns 0 only for identical strings, so stable_sort matters only if a list
// holds the same name twice.
void SortByName(QFileInfoList& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return CompareFileNames(a.fileName(), b.fileName()) < 0;
    });
}

// The role test comes first, so its reason wins: a folder given directly as "x.jpg" passes Takes
// and is then skipped as "not a regular file". Skipped entries keep the path as given; accepted
// files are stored absolute.
void ConsiderFile(const QFileInfo& info, ImportRole role, ImportPlan& plan) {
    if (!Takes(role, info.filePath())) {
        plan.skipped.push_back({info.filePath(), NotTakenReason(role)});
    } else if (!info.isFile()) {
        plan.skipped.push_back({info.filePath(), QStringLiteral("not a regular file")});
    } else if (!info.isReadable()) {
        plan.skipped.push_back({info.filePath(), QStringLiteral("cannot be read")});
    } else {
        plan.files << info.absoluteFilePath();
    }
}

// A folder's files first, then its subfolders, each in name order. Links to folders
// are not followed: they could lead round in a circle.
void ExpandFolder(const QString& folder, ImportRole role, ImportPlan& plan) {
    const QDir dir(folder);
    // Without QDir::Hidden, hidden files are not listed. Links to files are listed, and
    // ConsiderFile's isFile follows them.
    QFileInfoList files = dir.entryInfoList(QDir::Files);
    QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    SortByName(files);
    SortByName(folders);
    for (const QFileInfo& file : files) {
        ConsiderFile(file, role, plan);
    }
    // Subfolders come after all of this folder's files, and recursion goes as deep as the folders
    // nest.
    for (const QFileInfo& sub : folders) {
        ExpandFolder(sub.absoluteFilePath(), role, plan);
    }
}

// Reads errno at the moment of the call, so it must run before anything else that could change
// errno.
QString Errno() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// NameTaken is kept apart from Failed so that a caller can retry under another name.
enum class Placed { Done, NameTaken, Failed };

// Copies source to target, creating target only if no file has that name.
Placed CopyTo(const QString& source, const QString& target, QString& error) {
    // The source is opened before the target is created, so an unreadable source leaves no empty
    // file behind.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read: ") + in.errorString();
        return Placed::Failed;
    }
    const QByteArray name = QFile::encodeName(target);
    // O_EXCL makes the call fail with EEXIST when any entry already has this name, a dangling
    // symlink included, so nothing is ever overwritten. The 0644 mode is further reduced by the
    // umask.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            return Placed::NameTaken;
        }
        error = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + Errno();
        return Placed::Failed;
    }
    QByteArray buffer;
    bool ok = true;
    while (ok) {
        buffer = in.read(kCopyBuffer);
        // An empty read means either end of file or an error, and only in.error() tells the two
        // apart.
        if (buffer.isEmpty()) {
            ok = in.error() == QFileDevice::NoError;
            if (!ok) {
                error = QStringLiteral("cannot read: ") + in.errorString();
            }
            break;
        }
        qsizetype at = 0;
        // write may accept fewer bytes than offered; `at` tracks how much of this buffer is
        // written, and the loop resumes from there.
        while (at < buffer.size()) {
            const ssize_t n = ::write(fd, buffer.constData() + at, size_t(buffer.size() - at));
            // A write interrupted by a signal is retried without advancing.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A zero return is also treated as failure, which keeps the loop from spinning
            // forever.
            if (n <= 0) {
                error = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + Errno();
                ok = false;
                break;
            }
            at += n;
        }
    }
    // close can report a delayed write error. It is recorded only if nothing failed before, so the
    // first error is the one kept.
    if (::close(fd) != 0 && ok) {
        error = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + Errno();
        ok = false;
    }
    if (!ok) {
        ::unlink(name.constData());
        return Placed::Failed;
    }
    return Placed::Done;
}

// A hard link costs no space and no time; where the file system refuses one (another
// device, another owner's file), a copy.
Placed PlaceAt(const QString& source, const QString& target, QString& error) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // AT_SYMLINK_FOLLOW links to the file a symlink points to, not to the link itself.
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0) {
        return Placed::Done;
    }
    // Any error other than EEXIST, such as another device or a refused permission, falls through
    // to a copy.
    if (errno == EEXIST) {
        return Placed::NameTaken;
    }
    return CopyTo(source, target, error);
}

std::string Text(const QString& s) {
    return s.toStdString();
}

} // namespace

// Example: "photo 9" against "photo 10" matches through "photo ", then compares the digit runs "9"
// and "10". These have lengths 1 and 2, so the result is -1.
int CompareFileNames(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) {
                ++ei;
            }
            while (ej < b.size() && b[ej].isDigit()) {
                ++ej;
            }
            // Compare the values without converting them: a long run would overflow.
            QStringView da = QStringView(a).sliced(i, ei - i), db = QStringView(b).sliced(j, ej - j);
            // At least one digit is kept, so "000" becomes "0" and equals "0". "007" and "7"
            // compare equal here, and only the final tie-break tells them apart.
            while (da.size() > 1 && da.front() == QLatin1Char('0')) {
                da = da.sliced(1);
            }
            while (db.size() > 1 && db.front() == QLatin1Char('0')) {
                db = db.sliced(1);
            }
            // With leading zeros gone, a longer run of digits is the larger number; at equal
            // length, comparing the digits as characters gives numeric order.
            if (da.size() != db.size()) {
                return da.size() < db.size() ? -1 : 1;
            }
            if (const int c = da.compare(db); c != 0) {
                return c;
            }
            i = ei;
            j = ej;
            continue;
        }
        // Case is folded one UTF-16 unit at a time, so "Apple" and "apple" pass this loop as
        // equal.
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // When one name runs out first, the shorter sorts first: "photo" comes before "photo 2".
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    // Case-sensitive tie-break, so only identical strings give 0: "Apple" against "apple" is
    // negative.
    return a.compare(b);
}

// A taken name is reported against the target. Any other failure is reported against the source
// with CopyTo's message, which CopyTo sets on each of its failure paths.
Status LinkOrCopyFile(const QString& source, const QString& target) {
    QString error;
    switch (PlaceAt(source, target, error)) {
    case Placed::Done:
        return {};
    case Placed::NameTaken:
        return Fail(Text(target), "a file of that name is there already");
    case Placed::Failed:
        break;
    }
    return Fail(Text(source), Text(error));
}

QString MediaFolderName() {
    return QStringLiteral("media");
}

// A path that is a folder is expanded whatever the role. Paths are not deduplicated, so a file
// named twice appears twice in plan.files.
ImportPlan PlanImport(const QStringList& paths, ImportRole role) {
    ImportPlan plan;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            plan.skipped.push_back({path, QStringLiteral("no such file")});
        } else if (info.isDir()) {
            ExpandFolder(info.absoluteFilePath(), role, plan);
        } else {
            ConsiderFile(info, role, plan);
        }
    }
    return plan;
}

Result<QString> BringIntoProject(const QString& projectFolder, const QString& source) {
    const QFileInfo sourceInfo(source);
    // canonicalFilePath resolves links and is empty when nothing exists at the path.
    const QString real = sourceInfo.canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile()) {
        return Fail(Text(source), "no such file");
    }
    const QString folder = QFileInfo(projectFolder).canonicalFilePath();
    if (folder.isEmpty()) {
        return Fail(Text(projectFolder), "no such folder");
    }
    // The trailing '/' keeps "/work/proj-old/a.jpg" from counting as inside "/work/proj".
    if (real.startsWith(folder + QLatin1Char('/'))) {
        return QDir(folder).relativeFilePath(real);
    }
    const QString media = folder + QLatin1Char('/') + MediaFolderName();
    // mkpath also succeeds when media/ already exists.
    if (!QDir().mkpath(media)) {
        return Fail(Text(media), "cannot create the folder");
    }
    // The name comes from the path as given, while the bytes come from `real`. A link named
    // "a.jpg" pointing to "b.jpg" is therefore placed as media/a.jpg.
    const QFileInfo name(sourceInfo.fileName());
    // For ".hidden", completeBaseName is empty and the suffix is "hidden", which gives
    // "file.hidden". For "archive.tar.gz", the second try is "archive.tar-2.gz".
    const QString base = name.completeBaseName().isEmpty() ? QStringLiteral("file") : name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    // Tries "photo.jpg", then "photo-2.jpg", "photo-3.jpg", and so on, until a name is free or
    // placing fails for another reason.
    for (int n = 1;; ++n) {
        const QString file = n == 1 ? base + suffix : base + QLatin1Char('-') + QString::number(n) + suffix;
        QString error;
        switch (PlaceAt(real, media + QLatin1Char('/') + file, error)) {
        case Placed::Done:
            return MediaFolderName() + QLatin1Char('/') + file;
        case Placed::NameTaken:
            continue;
        case Placed::Failed:
            return Fail(Text(source), Text(error));
        }
    }
}

// Cancellation is checked only between files, so a file whose copy has begun is finished first.
ImportResult ImportFiles(const QString& projectFolder, const ImportPlan& plan, const ImportProgress& progress,
                         const std::atomic<bool>* cancel) {
    ImportResult result;
    result.skipped = plan.skipped;
    // Files this call placed (not those already inside the project), to take back on cancel.
    QStringList placed;
    const int total = int(plan.files.size());
    for (int i = 0; i < total; ++i) {
        if (cancel && cancel->load()) {
            result.cancelled = true;
            break;
        }
        const QString& source = plan.files[i];
        // Worked out before BringIntoProject, so a file that was already inside the project is
        // never removed on cancel.
        const bool inside = QFileInfo(source).canonicalFilePath().startsWith(
            QFileInfo(projectFolder).canonicalFilePath() + QLatin1Char('/'));
        Result<QString> relative = BringIntoProject(projectFolder, source);
        if (relative) {
            result.files.push_back({source, *relative});
            if (!inside) {
                placed << QDir(projectFolder).absoluteFilePath(*relative);
            }
        } else {
            result.skipped.push_back({source, QString::fromStdString(relative.error().message)});
        }
        // Called for skipped files too, so `done` reaches `total` unless the import is cancelled.
        if (progress) {
            progress(i + 1, total);
        }
    }
    // Removing a hard link leaves the user's original untouched. Skipped entries, including those
    // from the plan, are kept in the result.
    if (result.cancelled) {
        for (const QString& file : placed) {
            QFile::remove(file);
        }
        result.files.clear();
    }
    return result;
}

// The flag is held by a shared_ptr, and the worker reads it through cancel_.get().
FileImportJob::FileImportJob(QString projectFolder, ImportPlan plan, QObject* parent)
    : QObject(parent), folder_(std::move(projectFolder)), plan_(std::move(plan)),
      cancel_(std::make_shared<std::atomic<bool>>(false)) {}

// Raising the flag and waiting keeps the worker, whose lambdas capture `this`, from outliving the
// job's members.
FileImportJob::~FileImportJob() {
    if (thread_) {
        cancel_->store(true);
        thread_->wait();
    }
}

void FileImportJob::Start() {
    // A second Start does nothing, so each job runs once.
    if (thread_) {
        return;
    }
    // result_ is written on the worker thread; Result() is meant for reading only after
    // finished(), when the thread has ended.
    thread_.reset(QThread::create([this] {
        result_ = ImportFiles(
            folder_, plan_,
            [this](int done, int total) {
                // The callback runs on the worker, so progress() is emitted through a queued call
                // on the job's own thread.
                QMetaObject::invokeMethod(
                    this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
            },
            cancel_.get());
    }));
    // QThread::finished fires after ImportFiles returns, including after a cancel.
    connect(thread_.get(), &QThread::finished, this, &FileImportJob::finished);
    thread_->start();
}

// Only raises the flag: the worker stops before its next file, and finished() still follows.
void FileImportJob::Cancel() {
    cancel_->store(true);
}

// False before Start and after the worker has ended.
bool FileImportJob::IsRunning() const {
    return thread_ && thread_->isRunning();
}

} // namespace tessaviro::studio
