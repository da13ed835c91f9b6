#pragma once

// The maker's window tests run on a private X server: one server and one application
// for the whole test program, made by the first test that asks (an application can
// only ever talk to one display). Included by *XvfbTest.cpp files only, which are
// linked with the player tests' server (tests/app/support/Xvfb.cpp).

#include "Xvfb.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace tessaviro::testing {

// The application on the private server; nullptr when no server could be started (the
// calling test has failed then).
inline QApplication* XvfbApplication() {
    // The server stops at exit; the application is left to the process's end, as
    // Qt's own statics may be gone by the time a static of ours would delete it.
    static std::unique_ptr<XvfbServer> server;
    static QApplication* app = nullptr;
    if (app != nullptr) {
        return app;
    }
    if (QCoreApplication::instance() != nullptr) {
        return qobject_cast<QApplication*>(QCoreApplication::instance());
    }
    server = std::make_unique<XvfbServer>(1280, 1024);
    if (!server->Ok()) {
        server.reset();
        return nullptr;
    }
    setenv("DISPLAY", server->Display().toUtf8().constData(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "studio_xvfb_tests";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    return app;
}

} // namespace tessaviro::testing
