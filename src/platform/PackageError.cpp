#include "platform/PackageError.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace tessaviro {

QString PackageErrorText() {
    return QStringLiteral("The screen saver can not run because of one of the following reasons:\r\n\r\n"
                          "* The file is corrupted\r\n"
                          "* Your computer is out of resources\r\n"
                          "* Windows error");
}

void ReportPackageError(const QString& reason) {
    std::fprintf(stderr, "%s\n(%s)\n", PackageErrorText().toLocal8Bit().constData(),
                 reason.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), PackageErrorText(),
                    QMessageBox::Ok);
    // Opened from a file manager there is no terminal for the reason on stderr.
    box.setDetailedText(reason);
    box.exec();
}

} // namespace tessaviro
