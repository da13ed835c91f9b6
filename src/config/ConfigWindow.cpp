#include "config/ConfigWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaviro {

ConfigWindow::ConfigWindow(const QString& packagePath, QWidget* parent)
    : QDialog(parent), packagePath_(packagePath) {
    setWindowTitle(QStringLiteral("Screen Saver"));
    resize(505, 381);
    // The settings dialog comes with its own work; say so plainly meanwhile.
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("The settings dialog of this screen saver is not available yet.\n\n"
                                "Start it with /s to see the screen saver, or with --windowed to try it "
                                "in a window."),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* close = new QPushButton(tr("Close"), this);
    close->setDefault(true);
    close->setFocus();
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}

} // namespace tessaviro
