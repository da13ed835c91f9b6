/*
 * Tracks whether the pointer is hidden, so that Qt's override-cursor stack gets at most one blank
 * cursor at a time; also gives the password check, which always passes.
 */
#include "platform/Host.h"

#include <QCursor>
#include <QGuiApplication>

namespace tessaviro {

namespace {
bool pointerHidden = false;
}

void SetPointerHidden(bool hidden) {
    if (hidden == pointerHidden || !qGuiApp) {
        return;
    }
    pointerHidden = hidden;
    if (hidden) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

bool CheckPassword() {
    SetPointerHidden(false);
    return true;
}

} // namespace tessaviro
