#pragma once

#include <QCoreApplication>

namespace tessaviro::idle::testing {

// The application object the idle tests need for timers, sockets and the bus: one for
// the whole test run, made by the first test that asks. A core application only, as
// the watcher itself has.
inline void EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "idle_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives for the whole test run
    }
}

} // namespace tessaviro::idle::testing
