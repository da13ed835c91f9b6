/*
 * Checks the studio's file import. PlanImport decides which files a folder or a list yields for a
 * role, and BringIntoProject places each file in the project's media folder under a free name. A
 * plan is then imported with progress and cancellation, either directly through ImportFiles or
 * through FileImportJob on a worker, and results come back as paths relative to the project. Each
 * test works in its own temporary folder.
 */
#include "core/FileImport.h"

#include "support/ProjectFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaviro::studio {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// The paths made relative to root, so that expectations need not spell out the temporary folder.
QStringList Relative(const QString& root, const QStringList& files) {
    QStringList list;
    for (const QString& f : files) {
        list << QDir(root).relativeFilePath(f);
    }
    return list;
}

// The skipped files' paths relative to root, in the plan's order.
QStringList SkippedNames(const QString& root, const std::vector<SkippedFile>& skipped) {
    QStringList list;
    for (const SkippedFile& s : skipped) {
        list << QDir(root).relativeFilePath(s.path);
    }
    return list;
}

// One role, with the relative paths its plan takes, in order, and the paths it skips, in any
// order.
struct PlanCase {
    ImportRole role;
    QStringList taken;
    QStringList skipped;
};

TEST(FileImportTest, FolderGivesItsSupportedFilesInNameOrderFilesBeforeSubfolders) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // No folder is made beforehand, so WriteFile must create in/ and in/sub/ for these writes to
    // pass.
    for (const char* name :
         {"b10.png", "b9.png", "A.jpg", "notes.txt", "sub/c.avi", "sub/d.mp3", "sub/e.swf"}) {
        ASSERT_TRUE(WriteFile(root + "/in/" + name, "x"));
    }
    // Slides take pictures, clips and Flash movies; melodies take only the sound file; pictures
    // take only the images. Name order puts b9 before b10 and A before b, and the files of in come
    // before those of in/sub.
    const PlanCase cases[] = {
        {ImportRole::Slides,
         {"in/A.jpg", "in/b9.png", "in/b10.png", "in/sub/c.avi", "in/sub/e.swf"},
         {"in/notes.txt", "in/sub/d.mp3"}},
        {ImportRole::Melodies,
         {"in/sub/d.mp3"},
         {"in/A.jpg", "in/b9.png", "in/b10.png", "in/notes.txt", "in/sub/c.avi", "in/sub/e.swf"}},
        {ImportRole::Pictures,
         {"in/A.jpg", "in/b9.png", "in/b10.png"},
         {"in/notes.txt", "in/sub/c.avi", "in/sub/d.mp3", "in/sub/e.swf"}},
    };
    for (const PlanCase& c : cases) {
        const ImportPlan plan = PlanImport({root + "/in"}, c.role);
        EXPECT_EQ(Relative(root, plan.files), c.taken) << int(c.role);
        // Skipped files are compared after sorting, since their order is not part of what is
        // checked.
        QStringList skipped = SkippedNames(root, plan.skipped);
        skipped.sort();
        QStringList expected = c.skipped;
        expected.sort();
        EXPECT_EQ(skipped, expected) << int(c.role);
    }
}

TEST(FileImportTest, FilesGivenOneByOneKeepTheirOrderAndMissingOnesAreReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath("z.jpg"), "z"));
    ASSERT_TRUE(WriteFile(dir.filePath("a.jpg"), "a"));
    // Sources given one by one keep their order, z before a, and the missing gone.jpg is reported
    // as skipped while the rest are still planned.
    const ImportPlan plan = PlanImport(
        {dir.filePath("z.jpg"), dir.filePath("gone.jpg"), dir.filePath("a.jpg")}, ImportRole::Slides);
    EXPECT_EQ(Relative(dir.path(), plan.files), (QStringList{"z.jpg", "a.jpg"}));
    ASSERT_EQ(plan.skipped.size(), 1u);
    EXPECT_EQ(QFileInfo(plan.skipped[0].path).fileName(), "gone.jpg");
}

TEST(FileImportTest, FilesOfTheSameNameGetTheirOwnPlacesAndNothingIsReplaced) {
    QTemporaryDir dir;
    const QString project = dir.filePath("project");
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(WriteFile(dir.filePath("one/photo.jpg"), "first"));
    ASSERT_TRUE(WriteFile(dir.filePath("two/photo.jpg"), "second"));
    // photo-2.jpg is already taken, so the second photo.jpg must pass over it and become
    // photo-3.jpg.
    ASSERT_TRUE(WriteFile(project + "/media/photo-2.jpg", "already there"));

    // The first copy takes the plain name media/photo.jpg.
    Result<QString> a = BringIntoProject(project, dir.filePath("one/photo.jpg"));
    Result<QString> b = BringIntoProject(project, dir.filePath("two/photo.jpg"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, "media/photo.jpg");
    EXPECT_EQ(*b, "media/photo-3.jpg");
    EXPECT_EQ(ReadFile(project + "/" + *a), "first");
    EXPECT_EQ(ReadFile(project + "/" + *b), "second");
    EXPECT_EQ(ReadFile(project + "/media/photo-2.jpg"), "already there");

    // A file already inside the project stays where it is.
    Result<QString> inside = BringIntoProject(project, project + "/media/photo-2.jpg");
    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, "media/photo-2.jpg");
    // Three files remain: the two copies and photo-2.jpg, so bringing in a file that is already
    // inside made no copy.
    EXPECT_EQ(QDir(project + "/media").entryList(QDir::Files).size(), 3);

    // A missing source gives a failed Result.
    EXPECT_FALSE(BringIntoProject(project, dir.filePath("none.jpg")));
}

TEST(FileImportTest, AFileOnAnotherFileSystemIsCopied) {
    QTemporaryDir project;
    // /dev/shm serves as a second file system when it sits apart from the temporary folder. st_dev
    // shows whether the two folders share a device, and the test is skipped when they do or when
    // the folder cannot be made.
    QTemporaryDir other(QStringLiteral("/dev/shm/studio-import-XXXXXX"));
    struct stat a {
    }, b{};
    if (!other.isValid() || ::stat(QFile::encodeName(project.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system to copy from";
    }
    // 3 << 20 is 3145728 bytes.
    const QByteArray bytes(3 << 20, 'q'); // more than one copy buffer
    ASSERT_TRUE(WriteFile(other.filePath("big.avi"), bytes));
    Result<QString> placed = BringIntoProject(project.path(), other.filePath("big.avi"));
    ASSERT_TRUE(placed) << placed.error().Text();
    EXPECT_EQ(ReadFile(project.filePath(*placed)), bytes);
}

TEST(FileImportTest, ACancelledImportTakesBackWhatItBroughtIn) {
    QTemporaryDir dir;
    const QString project = dir.filePath("project");
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(WriteFile(project + "/media/kept.jpg", "kept"));
    QStringList sources;
    for (int i = 0; i < 5; ++i) {
        sources << dir.filePath(QString("in/p%1.jpg").arg(i));
        ASSERT_TRUE(WriteFile(sources.last(), "p"));
    }
    // kept.jpg already lies in the project, so a cancelled import must not remove it.
    sources << project + "/media/kept.jpg";
    std::atomic<bool> cancel = false;
    const ImportResult result = ImportFiles(
        project, PlanImport(sources, ImportRole::Slides),
        [&](int done, int) {
            // Setting the flag once the third file is done cancels partway through, so the files
            // already copied must be taken back.
            if (done == 3) {
                cancel = true;
            }
        },
        &cancel);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.files.empty());
    // Only kept.jpg remains, so every copy made before the cancel was removed.
    EXPECT_EQ(QDir(project + "/media").entryList(QDir::Files), QStringList{"kept.jpg"});
}

TEST(FileImportTest, TheJobBringsFilesInOnAWorkerAndReportsProgress) {
    // The application is made before the job, whose signals the test connects to and waits for.
    testing::EnsureApplication();
    QTemporaryDir dir;
    QStringList sources;
    for (int i = 0; i < 4; ++i) {
        sources << dir.filePath(QString("in/p%1.png").arg(i));
        ASSERT_TRUE(WriteFile(sources.last(), QByteArray::number(i)));
    }
    sources << dir.filePath("in/readme.txt");
    ASSERT_TRUE(WriteFile(sources.last(), "text"));
    const QString project = dir.filePath("project");
    ASSERT_TRUE(QDir().mkpath(project));

    // The plan skips readme.txt, so the job reports a total of four and copies only the pictures.
    FileImportJob job(project, PlanImport(sources, ImportRole::Slides));
    std::vector<int> done;
    QObject::connect(&job, &FileImportJob::progress, [&](int d, int total) {
        EXPECT_EQ(total, 4);
        done.push_back(d);
    });
    job.Start();
    testing::WaitFor(&job, &FileImportJob::finished);
    // Progress comes once per file, counting 1 to 4 in order.
    EXPECT_EQ(done, (std::vector<int>{1, 2, 3, 4}));
    const ImportResult& result = job.Result();
    ASSERT_EQ(result.files.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Each picture keeps its name under media/ and its content, in the order of the sources.
        EXPECT_EQ(result.files[size_t(i)].relative, QString("media/p%1.png").arg(i));
        EXPECT_EQ(ReadFile(project + "/" + result.files[size_t(i)].relative), QByteArray::number(i));
    }
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_TRUE(result.skipped[0].path.endsWith("readme.txt"));
}

} // namespace
} // namespace tessaviro::studio
