// RunAndWait: exit statuses, arguments that reach the program untouched, and a start
// failure reported on the main thread whatever thread asked.

#include "platform/RunAndWait.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace tessaviro {
namespace {

class RunAndWaitTest : public ::testing::Test {
protected:
    // The application is created once for the whole binary, and only if an earlier suite has not
    // already made one. argc and argv are static because QCoreApplication keeps referring to them.
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "platform_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv); // lives for the whole test run
        }
    }

    // Records reports and the thread they came on.
    StartFailureReport Recorder() {
        // The lambda captures this. Each test gets a fresh fixture, so reports start empty.
        return [this](const QString& message) {
            reports.push_back(message);
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }

    std::vector<QString> reports;
    bool onMainThread = false;
};

TEST_F(RunAndWaitTest, TheProgramsExitStatus) {
    struct Case {
        ToolCommand command;
        int32_t status;
    };
    // A program killed by a signal reports 128 plus the signal number, here 143 for SIGTERM. A
    // program that cannot be started gives -1 and is reported.
    const Case cases[] = {
        {{"true", {}}, 0},
        {{"sh", {"-c", "exit 7"}}, 7},
        {{"sh", {"-c", "exit 255"}}, 255},
        {{"sh", {"-c", "kill -TERM $$"}}, 128 + 15},
        {{"/no/such/program", {}}, -1},
        {{"tessaviro-no-such-program-anywhere", {"--help"}}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunAndWait(c.command, Recorder()), c.status) << c.command.Program.toStdString();
    }
    // Only the two programs that could not start are reported. The first report names the program
    // and gives the system's text for ENOENT.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].contains("/no/such/program")) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << reports[0].toStdString();
}

TEST_F(RunAndWaitTest, ArgumentsReachTheProgramAsTheyAre) {
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const QString tricky = "a b; touch " + dir.filePath("pwned") + " $(id) `id` \"q\" 'r' *";
    // sh -c takes "sh" as $0 and tricky and out as $1 and $2. printf %s writes $1 uninterpreted,
    // so the file equals tricky only if nothing split or expanded it.
    EXPECT_EQ(RunAndWait({"sh", {"-c", "printf %s \"$1\" > \"$2\"", "sh", tricky, out}}, Recorder()), 0);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), tricky);
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
}

TEST_F(RunAndWaitTest, AFailureOnAnotherThreadIsReportedOnTheMainThread) {
    int32_t status = 0;
    std::thread worker([&] { status = RunAndWait({"/no/such/tool", {}}, Recorder()); });
    worker.join();
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(reports.empty()) << "the worker is not held by the report";
    // The report was queued to the main thread, so it arrives only once this call delivers pending
    // events.
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(onMainThread);
}

} // namespace
} // namespace tessaviro
