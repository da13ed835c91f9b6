#pragma once

#include "package/PackageFormat.h"
#include "slideshow/Saver.h"

#include <QDialog>
#include <QLabel>
#include <QString>
#include <functional>

namespace tessaviro {

// Opens a package's link with the desktop; false when it was not opened (only web
// and mail addresses ever are).
using LinkOpener = std::function<bool(const QString& link)>;

// A label that reports a click: the banner and the about dialog's link.
class ClickLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Opens link with opener; says on stderr when it was not opened.
void OpenPackageLink(const LinkOpener& opener, const QString& link);

// What About says when the saver's Flash slides cannot play here.
QString FlashMissingNote();

// The about dialog of the settings dialog: the saver's title, its about text, a note of
// ours when there is one (under the text), and its web link, which opens as stored. A
// long title or text makes the dialog taller rather than being cut; a long link is
// shortened with "..." and shown whole as a tool tip.
class AboutWindow : public QDialog {
    Q_OBJECT

public:
    AboutWindow(const SaverTexts& texts, LinkOpener openLink, QWidget* parent = nullptr,
                const QString& note = QString());

private:
    void LinkClick();

    QString webLink_;
    LinkOpener openLink_;
};

} // namespace tessaviro
