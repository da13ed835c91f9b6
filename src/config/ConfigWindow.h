#pragma once

#include <QDialog>
#include <QString>

namespace tessaviro {

// The saver's settings dialog. Closing it, whichever way, ends the process.
class ConfigWindow : public QDialog {
    Q_OBJECT

public:
    // packagePath: the file that carries the saver's package.
    explicit ConfigWindow(const QString& packagePath, QWidget* parent = nullptr);

private:
    QString packagePath_;
};

} // namespace tessaviro
