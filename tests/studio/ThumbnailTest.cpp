/*
 * Tests thumbnail making two ways: directly through MakeThumbnail, and through ThumbnailLoader,
 * which hands results back in batches on its ThumbnailsReady signal. Each test writes its files
 * into a fresh temporary folder with Write. Direct tests then check each Thumbnail's size, kind,
 * verdict and orientation. Loader tests make requests, run the event loop with WaitForAll until
 * AllDelivered fires, and then compare the ids that arrived with the ids that were asked for, were
 * cancelled or were cached. The pictures come from PhotoFixtures, whose four-colour quarters show
 * any turn or mirror.
 */
#include "core/Thumbnail.h"

#include "core/PictureCheck.h"
#include "core/ThumbnailLoader.h"
#include "studio/support/PhotoFixtures.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tessaviro::studio {
namespace {

using namespace testing;

class ThumbnailTest : public ::testing::Test {
protected:
    // Placeholders draw text, which needs the application's fonts.
    void SetUp() override { EnsureApplication(); }

    // A failed write is recorded as a test failure, but the path is still returned, so the test
    // goes on and its later checks show what the failure led to.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes)) << path.toStdString();
        return path;
    }

    // Runs the event loop until the loader has delivered everything asked for. The
    // timer only keeps a broken loader from hanging the run.
    static void WaitForAll(ThumbnailLoader& loader) {
        QEventLoop loop;
        QObject::connect(&loader, &ThumbnailLoader::AllDelivered, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so once the loop is destroyed the timeout no
        // longer fires into a later test.
        QTimer::singleShot(60'000, &loop, [&loop] {
            ADD_FAILURE() << "thumbnails never all arrived";
            loop.quit();
        });
        loop.exec();
    }

    // A fresh folder for each test, removed with the fixture, so the same file names can be used
    // in several tests without clashing.
    QTemporaryDir dir_;
};

TEST_F(ThumbnailTest, PhotoIsTurnedUprightAndFitsTheBox) {
    // Each row pairs a box with the pixel size expected for it. At ratio 2, 80x60 becomes 160x120.
    // At ratio 1.5, 40x60 becomes 60x90 device pixels; a 4:3 photo fits that by its width, giving
    // 60x45.
    const struct {
        ThumbnailBox box;
        QSize pixels;
    } boxes[] = {{{{80, 60}, 1.0}, {80, 60}}, {{{80, 60}, 2.0}, {160, 120}}, {{{40, 60}, 1.5}, {60, 45}}};
    // The upright picture is always 640x480, so PictureSize must be 640x480 even when orientations
    // 5 to 8 store it as 480x640.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QImage stored = StoredForOrientation(QuarterImage(640, 480), orientation);
        // The EXIF fields are: orientation, one value in the orientation entry, and no dates. The
        // same file is rewritten for each orientation.
        const QString path = Write("photo.jpg", WithExif(Jpeg(stored), {orientation, 1, {}, {}, {}}));
        for (const auto& b : boxes) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + " ratio " +
                         std::to_string(b.box.DevicePixelRatio));
            const Thumbnail thumb = MakeThumbnail(path, b.box);
            EXPECT_TRUE(thumb.Verdict.Readable) << thumb.Verdict.Error.toStdString();
            EXPECT_FALSE(thumb.Placeholder);
            EXPECT_EQ(thumb.Kind, MediaKind::Picture);
            EXPECT_EQ(thumb.PictureSize, QSize(640, 480));
            EXPECT_EQ(thumb.Image.size(), b.pixels);
            EXPECT_EQ(thumb.Image.devicePixelRatio(), b.box.DevicePixelRatio);
            EXPECT_TRUE(ShowsQuartersUpright(thumb.Image));
        }
    }
}

TEST_F(ThumbnailTest, EachKindGetsAPictureAndAVerdict) {
    const QByteArray jpeg = Jpeg(QuarterImage(64, 48));
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        MediaKind kind;
        bool readable;
        bool placeholder;
    } cases[] = {
        {"small picture, not enlarged", "small.jpg", jpeg, MediaKind::Picture, true, false},
        {"truncated JPEG", "cut.jpg", jpeg.left(jpeg.size() / 3), MediaKind::Picture, false, true},
        {"noise named as a PNG", "noise.png", QByteArray(500, '\x33'), MediaKind::Picture, false, true},
        {"empty picture", "empty.bmp", {}, MediaKind::Picture, false, true},
        {"clip", "clip.avi", QByteArray(100, '\0'), MediaKind::Clip, true, true},
        {"Flash movie", "movie.swf", QByteArray("FWS"), MediaKind::Movie, true, true},
        {"not a slide", "notes.txt", QByteArray("hello"), MediaKind::Unsupported, false, true},
    };
    const ThumbnailBox box{{160, 90}, 1.0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(c.file, c.bytes);
        const Thumbnail thumb = MakeThumbnail(path, box);
        EXPECT_EQ(thumb.Path, path);
        EXPECT_EQ(thumb.Kind, c.kind);
        EXPECT_EQ(thumb.Verdict.Readable, c.readable);
        EXPECT_EQ(thumb.Verdict.Error.isEmpty(), c.readable) << thumb.Verdict.Error.toStdString();
        EXPECT_EQ(thumb.Placeholder, c.placeholder);
        ASSERT_FALSE(thumb.Image.isNull());
        if (c.placeholder) {
            EXPECT_EQ(thumb.Image.size(), QSize(160, 90));
            EXPECT_TRUE(thumb.PictureSize.isEmpty());
        } else {
            EXPECT_EQ(thumb.Image.size(), QSize(64, 48));
        }
        // For pictures, the thumbnail's verdict must agree with CheckPicture's verdict, down to
        // the error text.
        if (c.kind == MediaKind::Picture) {
            const PictureVerdict verdict = CheckPicture(path);
            EXPECT_EQ(verdict.Readable, c.readable);
            EXPECT_EQ(verdict.Error, thumb.Verdict.Error);
        }
    }
}

TEST_F(ThumbnailTest, LoaderDeliversEveryRequestOnceInSmallBatches) {
    std::vector<QString> good;
    for (int i = 0; i < 24; ++i) {
        const QImage image = QuarterImage(400 + i, 300);
        good.push_back(Write(QStringLiteral("photo%1.jpg").arg(i), Jpeg(image, 80)));
    }
    // The file starts with JPEG marker bytes, so it looks like a JPEG, but it cannot be decoded.
    // Its 16-byte length is given explicitly.
    const QString broken = Write("broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 not really", 16));
    const QString clip = Write("clip.mpg", QByteArray(10, '\0'));

    ThumbnailLoader loader;
    loader.SetBox({{80, 45}, 1.0});
    std::map<ThumbnailId, QString> asked;
    for (const QString& path : good) {
        asked[loader.Request(path)] = path;
    }
    asked[loader.Request(broken)] = broken;
    asked[loader.Request(clip)] = clip;
    // One file asked for again and again while it is being made: one decode answers
    // them all, still a few at a time.
    for (int again = 0; again < 2 * ThumbnailLoader::MaxBatch; ++again) {
        asked[loader.Request(good[0])] = good[0];
    }
    // The test expects PendingCount to count every request, including each repeat of good[0]. For
    // that to match asked.size(), every Request must return a new id, even for a path that is
    // already pending.
    EXPECT_EQ(loader.PendingCount(), static_cast<int>(asked.size()));

    std::map<ThumbnailId, Thumbnail> delivered;
    bool batchTooBig = false;
    QObject::connect(&loader, &ThumbnailLoader::ThumbnailsReady, [&](const QList<ReadyThumbnail>& batch) {
        // Once any batch is bigger than MaxBatch, this stays true.
        batchTooBig = batchTooBig || batch.size() > ThumbnailLoader::MaxBatch;
        for (const ReadyThumbnail& ready : batch) {
            // emplace returns false in second when the id is already in the map, which catches a
            // request delivered twice.
            EXPECT_TRUE(delivered.emplace(ready.Id, ready.Thumb).second) << "delivered twice: " << ready.Id;
        }
    });
    WaitForAll(loader);

    EXPECT_FALSE(batchTooBig);
    EXPECT_EQ(loader.PendingCount(), 0);
    ASSERT_EQ(delivered.size(), asked.size());
    for (const auto& [id, path] : asked) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(delivered.count(id));
        const Thumbnail& thumb = delivered[id];
        EXPECT_EQ(thumb.Path, path);
        EXPECT_FALSE(thumb.Image.isNull());
        if (path == broken) {
            EXPECT_FALSE(thumb.Verdict.Readable);
            EXPECT_FALSE(thumb.Verdict.Error.isEmpty());
        } else if (path == clip) {
            EXPECT_EQ(thumb.Kind, MediaKind::Clip);
        } else {
            EXPECT_TRUE(thumb.Verdict.Readable) << thumb.Verdict.Error.toStdString();
            // Only the height is fixed. For example, a 423x300 photo fitted to a height of 45 is
            // about 63 wide, so the width changes with i.
            EXPECT_EQ(thumb.Image.height(), 45); // 4:3 photos in a 16:9 box
            EXPECT_TRUE(ShowsQuartersUpright(thumb.Image));
        }
    }
}

TEST_F(ThumbnailTest, CancelledRequestsAreNeverDelivered) {
    std::vector<QString> paths;
    for (int i = 0; i < 30; ++i) {
        paths.push_back(Write(QStringLiteral("p%1.jpg").arg(i), Jpeg(QuarterImage(300 + i, 200))));
    }
    ThumbnailLoader loader;
    std::set<ThumbnailId> delivered;
    QObject::connect(&loader, &ThumbnailLoader::ThumbnailsReady, [&](const QList<ReadyThumbnail>& batch) {
        for (const ReadyThumbnail& ready : batch) {
            delivered.insert(ready.Id);
        }
    });

    // Every other request cancelled by id, one file by path (asked for twice), the
    // second request of a file that is then in the cache by id.
    std::set<ThumbnailId> kept;
    std::set<ThumbnailId> cancelled;
    for (int i = 0; i < 30; ++i) {
        const ThumbnailId id = loader.Request(paths[i]);
        (i % 2 == 0 || i == 7 ? cancelled : kept).insert(id);
        if (i % 2 == 0) {
            loader.Cancel(id);
        }
    }
    // A second request for the same file, so that CancelPath must drop both requests for it.
    cancelled.insert(loader.Request(paths[7]));
    loader.CancelPath(paths[7]);
    WaitForAll(loader);
    // After the first wait, paths[1] is in the cache. Cancelling right after Request expects that
    // even a cached answer is delivered later through the event loop, not from inside Request.
    const ThumbnailId again = loader.Request(paths[1]); // cached now
    loader.Cancel(again);
    cancelled.insert(again);
    // A kept request, which gives the second WaitForAll something that must arrive.
    const ThumbnailId sentinel = loader.Request(paths[3]);
    kept.insert(sentinel);
    WaitForAll(loader);

    for (const ThumbnailId id : cancelled) {
        EXPECT_FALSE(delivered.count(id)) << "cancelled request " << id << " was delivered";
    }
    for (const ThumbnailId id : kept) {
        EXPECT_TRUE(delivered.count(id)) << "request " << id << " never arrived";
    }

    // A project closes: nothing asked before arrives, what is asked after does.
    std::set<ThumbnailId> closed;
    for (int i = 0; i < 30; ++i) {
        closed.insert(loader.Request(paths[i]));
    }
    // The new size misses the cache, so these 30 requests need decoding, while the 30 before may
    // be cache hits. CancelAll must drop both kinds.
    loader.SetBox({{33, 22}, 1.0}); // not in the cache at this size
    for (int i = 0; i < 30; ++i) {
        closed.insert(loader.Request(paths[i]));
    }
    loader.CancelAll();
    EXPECT_EQ(loader.PendingCount(), 0);
    // A request made after CancelAll must still be answered.
    const ThumbnailId afterClose = loader.Request(paths[0]);
    WaitForAll(loader);
    EXPECT_TRUE(delivered.count(afterClose));
    for (const ThumbnailId id : closed) {
        EXPECT_FALSE(delivered.count(id)) << "request " << id << " arrived after the project closed";
    }
}

TEST_F(ThumbnailTest, ChangedFileIsMadeAgainNotTakenFromTheCache) {
    const QString path = Write("photo.jpg", Jpeg(QuarterImage(200, 100)));
    ThumbnailLoader loader;
    loader.SetBox({{50, 25}, 1.0});
    QList<ReadyThumbnail> got;
    QObject::connect(&loader, &ThumbnailLoader::ThumbnailsReady,
                     [&](const QList<ReadyThumbnail>& batch) { got.append(batch); });
    loader.Request(path);
    WaitForAll(loader);
    ASSERT_EQ(got.size(), 1);
    ASSERT_TRUE(loader.Cached(path).has_value());
    EXPECT_TRUE(ShowsQuartersUpright(loader.Cached(path)->Image));

    // The same file now holds a plain blue picture, with a later time.
    QImage blue(200, 100, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    // The new contents are written first; the modification time is then moved a minute ahead, so
    // the change shows even if both writes fall within the file system's time resolution.
    WriteFile(path, Jpeg(blue));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    // The cache must notice the changed file without any new Request.
    EXPECT_FALSE(loader.Cached(path).has_value());

    loader.Request(path);
    WaitForAll(loader);
    ASSERT_EQ(got.size(), 2);
    // (25, 12) is near the middle of the 50x25 thumbnail. The old quartered picture has mixed
    // colours there, but the new one is plain blue everywhere.
    const QColor middle = got[1].Thumb.Image.pixelColor(25, 12);
    EXPECT_LT(middle.red(), 40);
    EXPECT_GT(middle.blue(), 200);
}

} // namespace
} // namespace tessaviro::studio
