/*
 * Checks that files given by path are grouped by equal content. Each group lists the indices of
 * its paths in ascending order, and the groups are ordered by their first index. Missing paths and
 * folders join no group, while the same readable path given twice does. The background variant
 * must yield that same result exactly once, and a cancel flag that is already set yields nothing.
 */
#include "core/Duplicates.h"

#include "studio/support/PhotoFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaviro::studio {
namespace {

using testing::WriteFile;

class DuplicatesTest : public ::testing::Test {
protected:
    // Writes the bytes to a file in the temporary folder and returns its path. A failed write
    // marks the test as failed without stopping it.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes)) << path.toStdString();
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(DuplicatesTest, FilesOfTheSameContentAreGrouped) {
    const QByteArray photo(70'000, 'a');
    QByteArray sameSizeOtherEnd = photo;
    // Same size and same start as the photo, so neither the size nor the leading bytes alone can
    // tell it apart.
    sameSizeOtherEnd[photo.size() - 1] = 'b'; // differs only in the last byte
    const QString twice = Write("twice.png", "listed twice");
    const QStringList paths = {
        Write("a.jpg", photo),                    // 0
        Write("a copy.jpg", photo),               // 1
        Write("other end.jpg", sameSizeOtherEnd), // 2
        Write("short.jpg", photo.left(100)),      // 3
        Write("a again.jpg", photo),              // 4
        twice,                                    // 5
        twice,                                    // 6
        dir_.filePath("missing.jpg"),             // 7
        dir_.filePath("missing.jpg"),             // 8
        Write("empty1.gif", {}),                  // 9
        Write("empty2.gif", {}),                  // 10
        dir_.path(),                              // 11: a folder
    };
    // Files 7 and 8 name the same missing file and stay ungrouped, while the two empty files count
    // as equal.
    const std::vector<DuplicateGroup> expected = {{0, 1, 4}, {5, 6}, {9, 10}};
    EXPECT_EQ(FindDuplicates(paths), expected);

    auto future = FindDuplicatesInBackground(paths);
    future.waitForFinished();
    ASSERT_EQ(future.resultCount(), 1);
    EXPECT_EQ(future.result(), expected);
}

TEST_F(DuplicatesTest, ManyFilesOfFewSizesAreTellApartByContent) {
    // Sixty files of two sizes and six contents, read on several threads.
    QStringList paths;
    std::vector<DuplicateGroup> expected(6);
    for (int i = 0; i < 60; ++i) {
        // Contents 0 to 2 are 5000 bytes and contents 3 to 5 are 9000. Each marks position content
        // % 3 with its own digit, so files of one size differ only there. File i belongs to group
        // i % 6.
        const int content = i % 6;
        QByteArray bytes(content < 3 ? 5000 : 9000, 'x');
        bytes[content % 3] = static_cast<char>('0' + content);
        paths.append(Write(QStringLiteral("f%1.bmp").arg(i), bytes));
        expected[content].push_back(i);
    }
    EXPECT_EQ(FindDuplicates(paths), expected);

    const std::atomic<bool> cancel{true};
    // With cancel set before the call, no group is returned.
    EXPECT_TRUE(FindDuplicates(paths, &cancel).empty());
}

} // namespace
} // namespace tessaviro::studio
