/*
 * Checks that a saver package opens as a project and that the project builds the same package
 * again. FixtureContent gives the slides different shapes, captions, compression and kinds, plus a
 * banner and preview of its own. The first test opens the saver into a folder, compares each
 * slide's fields and rebuilds the package byte for byte. The second shows that a saver that can't
 * be read whole, or a target folder that isn't empty, gives no project and leaves the disk as it
 * was.
 */
#include "core/Project.h"
#include "core/SaverBuild.h"
#include "package/fixtures/SaverFixtures.h"
#include "support/ProjectFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaviro::studio {
namespace {

using tessaviro::testing::BasicContent;
using tessaviro::testing::StretchedPicture;
using tessaviro::testing::StretchedSlide;
using tessaviro::testing::WriteFixture;

PackageContent FixtureContent() {
    QImage red(12, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(8, 12, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // Two pictures of opposite shapes and an opaque 300-byte body with a .mpeg extension, so the
    // round trip covers pictures and media alike.
    std::vector<PackageItem> slides = {StretchedPicture(red, 3), StretchedPicture(blue),
                                       StretchedSlide(std::vector<uint8_t>(300, 7), ".mpeg")};
    slides[1].record.Caption = "Caption";
    // At least one slide is stored compressed, so the compressed flag has to survive the open.
    slides[1].compressed = true;
    PackageContent content = BasicContent(std::move(slides), {4, 8});
    // A saver with its own banner and preview: the build makes neither up.
    content.banner = tessaviro::testing::SolidPicture(Qt::green, 468, 60);
    content.preview = tessaviro::testing::SolidPicture(Qt::yellow, 152, 112);
    return content;
}

TEST(OpenSaverTest, ASaverOpensAsAProjectWithTheSameSlidesAndBuildsTheSamePackage) {
    studio::testing::EnsureApplication();
    QTemporaryDir dir;
    const PackageContent content = FixtureContent();
    ASSERT_TRUE(studio::testing::WriteFile(dir.filePath("player"), "#!/bin/sh\n"));
    const QString saver = WriteFixture(dir, "show.scr", content, dir.filePath("player"));

    // Opening into a named folder should give a saved project whose manifest mirrors the package
    // item for item.
    Result<std::unique_ptr<Project>> project = Project::OpenSaver(saver, dir.filePath("opened"));
    ASSERT_TRUE(project) << project.error().Text();
    const Manifest& m = (*project)->Content();
    ASSERT_EQ(m.slides.size(), content.slides.size());
    for (size_t i = 0; i < m.slides.size(); ++i) {
        EXPECT_EQ(m.slides[i].record.Caption, content.slides[i].record.Caption);
        EXPECT_EQ(m.slides[i].record.ItemSeconds, content.slides[i].record.ItemSeconds);
        EXPECT_EQ(m.slides[i].compressed, content.slides[i].compressed);
    }
    // The name comes from the saver's content, not from the file name show.scr or from the folder.
    EXPECT_EQ((*project)->Name(), "Player Test");
    EXPECT_FALSE((*project)->IsUnsaved());
    EXPECT_TRUE((*project)->Missing().empty());

    const QString rebuilt = dir.filePath("rebuilt.pkg");
    // The rebuilt file is compared with BuildPackage of the original content, banner and preview
    // included. Any field dropped or re-encoded on the way through the project would show up as a
    // byte difference.
    ASSERT_TRUE(BuildSaver(m, (*project)->Folder(), {rebuilt, true, {}}));
    Result<PackageLayout> original = BuildPackage(content);
    ASSERT_TRUE(original);
    const QByteArray bytes = studio::testing::ReadFile(rebuilt);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), original->bytes);

    // Without a folder of its own, a saver opens into a new working folder.
    Result<std::unique_ptr<Project>> working = Project::OpenSaver(saver, {}, dir.filePath("unsaved"));
    // With an empty folder argument and a third path, the project lands in a working folder and
    // stays unsaved.
    ASSERT_TRUE(working) << working.error().Text();
    EXPECT_TRUE((*working)->IsUnsaved());
    EXPECT_EQ((*working)->Content().slides.size(), 3u);
}

TEST(OpenSaverTest, ASaverThatCannotBeReadWholeGivesNoProjectAndLeavesNothing) {
    QTemporaryDir dir;
    PackageContent content = FixtureContent();
    // The compressed second slide is cut off after 5 bytes, so reading it must fail. The folder
    // the open would have made must then not exist.
    content.slides[1].StoredSize = 5; // a compressed stream cut short
    const QString saver = WriteFixture(dir, "damaged.scr", content);
    Result<std::unique_ptr<Project>> project = Project::OpenSaver(saver, dir.filePath("opened"));
    EXPECT_FALSE(project);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("opened")));

    // A target folder that already holds a file is refused even for a good saver, and its file is
    // left in place.
    ASSERT_TRUE(studio::testing::WriteFile(dir.filePath("full/x"), "x"));
    EXPECT_FALSE(Project::OpenSaver(WriteFixture(dir, "good.scr", FixtureContent()), dir.filePath("full")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("full/x")));
}

} // namespace
} // namespace tessaviro::studio
