/*
 * Checks that RecentProjects keeps its folder list in a settings file across instances. The list
 * puts the newest folder first and holds each folder once, even when the path is spelt
 * differently. It keeps no more than kMaxProjects entries and lists only folders that still exist
 * on disk. Remove drops a folder straight away.
 */
#include "core/RecentProjects.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaviro::studio {
namespace {

TEST(RecentProjectsTest, MostRecentFirstOnceEachAtMostTenAndOnlyFoldersThatExist) {
    QTemporaryDir dir;
    QStringList folders;
    for (int i = 0; i < 12; ++i) {
        folders << QDir(dir.path()).absoluteFilePath(QString("p%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folders.last()));
    }
    const QString settings = dir.filePath("config/studio.conf");
    {
        RecentProjects recent(settings);
        for (const QString& f : folders) {
            recent.Add(f);
        }
        recent.Add(folders[5] + "/"); // the same folder spelt differently moves to the front
    }
    RecentProjects reread(settings);
    QStringList list = reread.List();
    // Twelve adds keep p11 down to p2, and re-adding p5 only moves it to the front, so p0 and p1
    // are the entries dropped.
    ASSERT_EQ(list.size(), RecentProjects::kMaxProjects);
    EXPECT_EQ(list[0], folders[5]);
    EXPECT_EQ(list[1], folders[11]);
    EXPECT_EQ(list.count(folders[5]), 1);
    EXPECT_FALSE(list.contains(folders[0]));
    EXPECT_FALSE(list.contains(folders[1]));

    // p11 is gone from disk and p10 is removed by call, which leaves eight of the ten.
    ASSERT_TRUE(QDir(folders[11]).removeRecursively());
    reread.Remove(folders[10]);
    list = reread.List();
    EXPECT_FALSE(list.contains(folders[11]));
    EXPECT_FALSE(list.contains(folders[10]));
    EXPECT_EQ(list.size(), RecentProjects::kMaxProjects - 2);
}

} // namespace
} // namespace tessaviro::studio
