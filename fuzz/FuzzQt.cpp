#include "FuzzQt.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <cstdlib>

namespace tessaviro::fuzz {

void StartGuiApplication(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Hostile inputs make Qt warn at a high rate; the warnings tell the search nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    static QGuiApplication app(*argc, *argv);
}

void StartCoreApplication(int* argc, char*** argv) {
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    static QCoreApplication app(*argc, *argv);
}

} // namespace tessaviro::fuzz
