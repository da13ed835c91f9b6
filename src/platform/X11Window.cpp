/*
 * Answers questions about X11 windows through Qt's own XCB connection, and embeds a widget into a
 * window another program owns. Each function first gets the connection from the QX11Application
 * native interface. Without a QGuiApplication, or off X11, every query therefore returns nothing
 * and the embedding returns false. EmbedIntoForeignWindow checks that the host exists with
 * ForeignWindowSize before wrapping it with QWindow::fromWinId.
 */
#include "platform/X11Window.h"

#include "platform/CommandLine.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace tessaviro {

namespace {

xcb_connection_t* Connection() {
    // qGuiApp is null before the application object exists, and the native interface is null when
    // the platform is not X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

std::optional<QSize> ForeignWindowSize(uint32_t windowId) {
    xcb_connection_t* c = Connection();
    if (!c || windowId == 0) {
        return std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, windowId), &error), &std::free);
    std::free(error);
    if (!reply) {
        return std::nullopt;
    }
    return QSize(reply->width, reply->height);
}

std::optional<uint32_t> RootWindowId() {
    xcb_connection_t* c = Connection();
    if (!c) {
        return std::nullopt;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // rem counts the screens left in the iterator; zero means the server listed none.
    if (!it.rem) {
        return std::nullopt;
    }
    return it.data->root;
}

std::optional<uint32_t> XScreenSaverWindowFromEnvironment() {
    const QByteArray value = qgetenv("XSCREENSAVER_WINDOW");
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return ParseWindowId(QString::fromLatin1(value));
}

bool EmbedIntoForeignWindow(QWidget& widget, uint32_t hostWindowId, QSize size) {
    if (!ForeignWindowSize(hostWindowId)) {
        return false;
    }
    QWindow* host = QWindow::fromWinId(hostWindowId);
    if (!host) {
        return false;
    }
    widget.setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    widget.setAttribute(Qt::WA_NativeWindow);
    widget.winId(); // creates the native window so it can be re-parented
    QWindow* own = widget.windowHandle();
    if (!own) {
        return false;
    }
    // The foreign window's stand-in must outlive our window; the application owns it.
    static_cast<QObject*>(host)->setParent(qApp);
    // Re-parenting the native window puts it inside the host's window tree. The widget's geometry
    // is then set to the same rectangle, so Qt lays it out at that size.
    own->setParent(host);
    own->setGeometry(0, 0, size.width(), size.height());
    widget.setGeometry(0, 0, size.width(), size.height());
    return true;
}

} // namespace tessaviro
