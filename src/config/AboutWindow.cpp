/*
 * Builds the settings dialog's about box by hand from 96 dpi design sizes scaled by the logical
 * dpi. Growth of the wrapped title and text, plus any note, adds up in one offset that moves the
 * link and Close down and makes the dialog taller. ClickLabel turns a left-button release inside
 * it into clicked(), which drives LinkClick; OpenPackageLink reports on stderr any link its opener
 * did not open.
 */
#include "config/AboutWindow.h"

#include "flash/FlashModule.h"
#include "package/Cp1252.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessaviro {
namespace {

// Sizes of the design, at 96 dpi.
constexpr int kClientWidth = 314, kClientHeight = 168;
constexpr int kFontPixels = 11, kTitlePixels = 16;
constexpr int kTextWidth = 289, kTextTop = 48, kTextHeight = 73;
constexpr int kLinkTop = 143, kLinkMaxWidth = 193;
constexpr int kCloseLeft = 224, kCloseTop = 135, kCloseWidth = 82, kCloseHeight = 25;

} // namespace

// The release must fall inside the label, so pressing on it and dragging off before releasing does
// not count as a click.
void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

QString FlashMissingNote() {
    return QStringLiteral("This saver's Flash slides need the package %1, which is not installed: "
                          "they are skipped.")
        .arg(QString::fromLatin1(kFlashPackageName));
}

void OpenPackageLink(const LinkOpener& opener, const QString& link) {
    // An empty opener counts as a refusal, the same as one that returns false.
    if (!opener || !opener(link)) {
        std::fprintf(stderr, "tessaviro: not opening the link %s\n", link.toLocal8Bit().constData());
    }
}

AboutWindow::AboutWindow(const SaverTexts& texts, LinkOpener openLink, QWidget* parent, const QString& note)
    : QDialog(parent), webLink_(texts.WebLink), openLink_(std::move(openLink)) {
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(QStringLiteral("About"));
    // For example, at 144 dpi scale is 1.5 and the 11-pixel font becomes 17 (16.5 rounded by
    // lround).
    const double scale = logicalDpiY() / 96.0;
    auto s = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    // Tahoma is DejaVu Sans here, through fontconfig.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(s(kFontPixels));
    setFont(font);

    // FormShow: the stored defaults, replaced by the package's texts where it has them.
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("Title"));
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(s(kTitlePixels));
    title->setFont(bold);
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("Text"));
    auto* link = new ClickLabel(this);
    link->setObjectName(QStringLiteral("Link"));
    for (QLabel* label : {title, text, static_cast<QLabel*>(link)}) {
        // Package texts are shown as they are, never as markup.
        label->setTextFormat(Qt::PlainText);
        // The link stays on one line so that it can be elided below; the others wrap.
        label->setWordWrap(label != link);
    }
    title->setText(texts.Title);
    text->setText(texts.AboutText.isEmpty() ? QStringLiteral("Created by Unknown Author") : texts.AboutText);

    const int width = s(kTextWidth);
    title->setGeometry(s(16), s(16), width, title->heightForWidth(width));
    // The text starts at its design top, or 8 scaled pixels below a title that wrapped past it.
    const int textTop = std::max(s(kTextTop), title->geometry().bottom() + 1 + s(8));
    const int textHeight = std::max(s(kTextHeight), text->heightForWidth(width));
    text->setGeometry(s(16), textTop, width, textHeight);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // How far the text's bottom moved past its design bottom; at 96 dpi a 100-pixel text gives 48
    // + 100 - 121 = 27.
    int grown = textTop + textHeight - s(kTextTop + kTextHeight);
    if (!note.isEmpty()) {
        auto* noteLabel = new QLabel(note, this);
        noteLabel->setObjectName(QStringLiteral("Note"));
        noteLabel->setTextFormat(Qt::PlainText);
        noteLabel->setWordWrap(true);
        const int noteHeight = noteLabel->heightForWidth(width);
        noteLabel->setGeometry(s(16), textTop + textHeight + s(6), width, noteHeight);
        grown += s(6) + noteHeight;
    }

    if (texts.WebLink.isEmpty()) {
        link->hide();
    } else {
        const QString& full = texts.WebLink;
        QPalette p = link->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(p);
        QFont underlined = font;
        underlined.setUnderline(true);
        link->setFont(underlined);
        link->setCursor(Qt::PointingHandCursor);
        const QFontMetrics metrics(underlined);
        // Cut to the design's 193-pixel width (scaled), with the full link kept in the tool tip
        // when cut.
        link->setText(metrics.elidedText(full, Qt::ElideRight, s(kLinkMaxWidth)));
        if (link->text() != full) {
            link->setToolTip(full);
        }
        // Sizes the label to the shortened text so its clickable rectangle ends where the text
        // does.
        link->adjustSize();
        link->move(s(16), s(kLinkTop) + grown);
        connect(link, &ClickLabel::clicked, this, &AboutWindow::LinkClick);
    }

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setGeometry(s(kCloseLeft), s(kCloseTop) + grown, s(kCloseWidth), s(kCloseHeight));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // The fixed size grows by the same offset as the link and Close, so nothing slides off the
    // bottom.
    setFixedSize(s(kClientWidth), s(kClientHeight) + grown);
    // Centred on the screen, not on the settings dialog.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void AboutWindow::LinkClick() {
    // As stored: the Website button's "http://" is its own rule.
    OpenPackageLink(openLink_, webLink_);
}

} // namespace tessaviro
