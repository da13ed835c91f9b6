#include "platform/WallpaperApplier.h"

#include "platform/support/StandInTool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace tessaviro {
namespace {

using testing::ScopedQtEnv;
using testing::StandInTool;

// Without a desktop named, the wallpaper goes through feh, whose third argument is
// the picture.
class WallpaperApplierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "platform_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv); // lives for the whole test run
        }
    }

    // Polls until `done` holds; the limit only keeps a broken build from hanging.
    template <class Done>
    static bool Eventually(Done done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    ScopedQtEnv desktop_{"XDG_CURRENT_DESKTOP", nullptr};
};

// The stand-in notes when each picture starts and ends, and does not end before the
// test creates the file "release" beside it. Had Apply waited for the tool, the tool
// would wait for a release that never comes until its time limit kills it, and no
// "end" would be noted.
TEST_F(WallpaperApplierTest, QueuedJobsRunInOrderOneAtATimeWhileApplyReturnsAtOnce) {
    StandInTool feh("feh",
                    "dir=\"$(dirname \"$0\")\"\n"
                    "echo \"start $3\" >> \"$dir/log\"\n"
                    "i=0\n"
                    "while [ ! -e \"$dir/release\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
                    "echo \"end $3\" >> \"$dir/log\"");
    WallpaperApplier applier;
    applier.Apply("/tmp/first.bmp", true);
    applier.Apply("/tmp/second.bmp", false);

    ASSERT_TRUE(Eventually([&] { return !feh.ReadLog().isEmpty(); }));
    EXPECT_EQ(feh.ReadLog(), "start /tmp/first.bmp\n") << "the second waits for the first";
    QFile release(feh.Dir() + "/release");
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();

    applier.WaitForIdle();
    EXPECT_EQ(feh.ReadLog(), "start /tmp/first.bmp\nend /tmp/first.bmp\n"
                             "start /tmp/second.bmp\nend /tmp/second.bmp\n");
}

TEST_F(WallpaperApplierTest, FailuresComeBackOnTheOwnersThread) {
    StandInTool feh("feh", "case \"$3\" in *bad*) exit 3;; esac\necho \"$3\" >> \"$(dirname \"$0\")/log\"");
    WallpaperApplier applier;
    QStringList failed;
    QObject::connect(&applier, &WallpaperApplier::Failed, [&](const QString& path) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        failed << path;
    });

    // Through the owner's event loop, as in a running window.
    QEventLoop loop;
    QObject::connect(&applier, &WallpaperApplier::Failed, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // only against a hang
    applier.Apply("/tmp/good.bmp", true);
    applier.Apply("/tmp/bad one.bmp", true);
    loop.exec();
    EXPECT_EQ(failed, QStringList{"/tmp/bad one.bmp"});

    // Through WaitForIdle, as at the end of a run, with no event loop turning.
    applier.Apply("/tmp/bad two.bmp", false);
    applier.Apply("/tmp/good again.bmp", false);
    applier.WaitForIdle();
    EXPECT_EQ(failed, (QStringList{"/tmp/bad one.bmp", "/tmp/bad two.bmp"}));
    EXPECT_EQ(feh.ReadLog(), "/tmp/good.bmp\n/tmp/good again.bmp\n");
}

TEST_F(WallpaperApplierTest, DestructionLetsTheQueuedJobsFinish) {
    StandInTool feh("feh", "sleep 0.2\necho \"$3\" >> \"$(dirname \"$0\")/log\"");
    {
        WallpaperApplier applier;
        applier.Apply("/tmp/a.bmp", true);
        applier.Apply("/tmp/b.bmp", true);
    }
    EXPECT_EQ(feh.ReadLog(), "/tmp/a.bmp\n/tmp/b.bmp\n");
}

} // namespace
} // namespace tessaviro
