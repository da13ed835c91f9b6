/*
 * Presents the project's slides as rows of a list with thumbnails and, through Qt's drag-and-drop,
 * passes the user's moves and drops on as requests. SetSlides stores the rows and asks the shared
 * ThumbnailLoader for every path not yet made or in flight. Take later fills the thumbnail and
 * problem caches and repaints the affected rows. The requested_, thumbnails_ and problems_ tables
 * are keyed by absolute path, so two slides showing one file share a single request, image and
 * verdict. A drop never changes the rows here: it becomes MoveRequested or FilesDropped, and the
 * rows change only through a later SetSlides.
 */
#include "ui/SlideListModel.h"

#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

namespace tessaviro::studio {
namespace {

// MIME type of a drag inside the list: a QDataStream of the ascending row numbers, written by
// mimeData and read back by dropMimeData.
constexpr auto kRowsMime = "application/x-tessaviro-slide-rows";

// A thumbnail marked for the eye: red across it for a picture the player cannot read.
QImage Marked(QImage image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The image comes by value, so only the cached copy is marked. Logical units keep the marks
    // the same size on a high-density thumbnail. The 2 px inset keeps the 4 px pen inside the
    // frame, and the diagonal stops 6 px short of each corner.
    const QRectF r(QPointF(0, 0), image.deviceIndependentSize());
    painter.setPen(QPen(QColor(220, 30, 30), 4));
    painter.drawRect(r.adjusted(2, 2, -2, -2));
    painter.drawLine(r.topLeft() + QPointF(6, 6), r.bottomRight() - QPointF(6, 6));
    return image;
}

} // namespace

// Made once, on first use, at the loader's box in device pixels with the box's pixel ratio, so it
// has the same logical size as a real thumbnail; mutable because data() is const.
QPixmap SlideListModel::Waiting() const {
    if (waiting_.isNull()) {
        const ThumbnailBox box = loader_.Box();
        waiting_ = QPixmap(box.DevicePixels());
        waiting_.setDevicePixelRatio(box.DevicePixelRatio);
        waiting_.fill(QColor(200, 200, 200));
    }
    return waiting_;
}

SlideListModel::SlideListModel(ThumbnailLoader& loader, QObject* parent)
    : QAbstractListModel(parent), loader_(loader) {
    // Take receives each batch of finished thumbnails; the loader's AllDelivered is passed
    // straight on as ThumbnailsDone.
    connect(&loader_, &ThumbnailLoader::ThumbnailsReady, this, &SlideListModel::Take);
    connect(&loader_, &ThumbnailLoader::AllDelivered, this, &SlideListModel::ThumbnailsDone);
}

void SlideListModel::SetSlides(std::vector<SlideEntry> slides) {
    // With the same length, each row is compared with the defaulted == and only differing rows are
    // replaced and announced. With a different length the model is reset, which makes views drop
    // their selection and current index.
    if (slides.size() == slides_.size()) {
        // The same rows: announce only those that changed (an edit of a few slides).
        for (size_t i = 0; i < slides.size(); ++i) {
            if (!(slides[i] == slides_[i])) {
                slides_[i] = std::move(slides[i]);
                emit dataChanged(index(int(i)), index(int(i)));
            }
        }
    } else {
        beginResetModel();
        slides_ = std::move(slides);
        endResetModel();
    }
    // Runs after either branch, so paths that are new in this list get their thumbnails asked for.
    RequestMissing();
}

void SlideListModel::RequestMissing() {
    for (const SlideEntry& slide : slides_) {
        // Missing files are never requested; a path already made or already asked for is skipped,
        // so two slides of one file cause one request.
        if (!slide.Missing && !thumbnails_.contains(slide.Path) && !requested_.contains(slide.Path)) {
            requested_.insert(slide.Path);
            loader_.Request(slide.Path);
        }
    }
}

void SlideListModel::Take(const QList<ReadyThumbnail>& batch) {
    bool problems = false;
    QSet<QString> arrived;
    for (const ReadyThumbnail& ready : batch) {
        const Thumbnail& t = ready.Thumb;
        // The path is no longer in flight whatever the verdict.
        requested_.remove(t.Path);
        // Only pictures are judged: an unreadable one keeps the decoder's error and is cached
        // crossed out, and the signal is to be sent.
        if (t.Kind == MediaKind::Picture && !t.Verdict.Readable) {
            problems_.insert(t.Path, t.Verdict.Error);
            thumbnails_.insert(t.Path, Marked(t.Image));
            problems = true;
        } else {
            // A picture that was unreadable and now reads loses its problem, which also counts as
            // a change; the `|| problems` keeps a true from an earlier item of the batch.
            problems = problems_.remove(t.Path) > 0 || problems;
            thumbnails_.insert(t.Path, t.Image);
        }
        arrived.insert(t.Path);
    }
    // Every row showing an arrived path repaints, duplicates included, and only for the roles that
    // depend on the thumbnail or its verdict.
    for (size_t i = 0; i < slides_.size(); ++i) {
        if (arrived.contains(slides_[i].Path)) {
            emit dataChanged(index(int(i)), index(int(i)),
                             {Qt::DecorationRole, Qt::ToolTipRole, UnreadableRole});
        }
    }
    if (problems) {
        emit ProblemsChanged();
    }
}

int SlideListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: no row has children.
    return parent.isValid() ? 0 : int(slides_.size());
}

QVariant SlideListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(slides_.size())) {
        return {};
    }
    const SlideEntry& slide = slides_[size_t(index.row())];
    const QString name = QFileInfo(slide.Path).fileName();
    switch (role) {
    case Qt::DisplayRole: {
        // Rows are numbered from 1, and missing wins over duplicate: for example "3. beach.jpg
        // (missing)".
        QString text = QString::number(index.row() + 1) + QStringLiteral(". ") + name;
        if (slide.Missing) {
            text += QStringLiteral(" (missing)");
        } else if (slide.Duplicate) {
            text += QStringLiteral(" (duplicate)");
        }
        return text;
    }
    case Qt::DecorationRole: {
        // Until its thumbnail is made a slide shows a grey box of the same size, so the
        // list lays out once and does not jump as thumbnails arrive.
        const QImage image = thumbnails_.value(slide.Path);
        return image.isNull() ? QVariant(Waiting()) : QVariant(QPixmap::fromImage(image));
    }
    case Qt::ToolTipRole: {
        QString tip = slide.Path;
        if (!slide.Caption.isEmpty()) {
            tip += QStringLiteral("\nCaption: ") + slide.Caption;
        }
        // One note at most, in this order: missing file, unreadable picture, duplicate.
        if (slide.Missing) {
            tip += QStringLiteral("\nThe file is missing: choose Find Missing Files to point to it.");
        } else if (problems_.contains(slide.Path)) {
            tip += QStringLiteral("\nThe saver cannot show this picture: ") + problems_.value(slide.Path);
        } else if (slide.Duplicate) {
            tip += QStringLiteral("\nAnother slide shows the same file.");
        }
        return tip;
    }
    case Qt::AccessibleTextRole:
        return QStringLiteral("Slide %1, %2").arg(index.row() + 1).arg(name);
    case PathRole:
        return slide.Path;
    case UnreadableRole:
        return problems_.contains(slide.Path);
    case MissingRole:
        return slide.Missing;
    default:
        return {};
    }
}

Qt::ItemFlags SlideListModel::flags(const QModelIndex& index) const {
    // Every index, the invalid root too, accepts drops, so a drop on empty space is allowed; only
    // real rows can be dragged.
    const Qt::ItemFlags base = QAbstractListModel::flags(index) | Qt::ItemIsDropEnabled;
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

Qt::DropActions SlideListModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

QStringList SlideListModel::mimeTypes() const {
    return {QString::fromLatin1(kRowsMime), QStringLiteral("text/uri-list")};
}

// Rows are sorted so the receiver gets them ascending whatever order they were selected in.
QMimeData* SlideListModel::mimeData(const QModelIndexList& indexes) const {
    QList<int> rows;
    for (const QModelIndex& i : indexes) {
        rows << i.row();
    }
    std::sort(rows.begin(), rows.end());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << rows;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kRowsMime), bytes);
    return data;
}

bool SlideListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                     const QModelIndex&) const {
    // Accepts rows of this list or any URLs; URLs that are not local files are dropped only in
    // dropMimeData.
    return data->hasFormat(QString::fromLatin1(kRowsMime)) || data->hasUrls();
}

bool SlideListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                  const QModelIndex& parent) {
    // Dropped on a slide: before it; between slides: at row; elsewhere: at the end.
    int at = row >= 0 ? row : parent.isValid() ? parent.row() : int(slides_.size());
    if (data->hasFormat(QString::fromLatin1(kRowsMime))) {
        QList<int> rows;
        QDataStream in(data->data(QString::fromLatin1(kRowsMime)));
        in >> rows;
        emit MoveRequested(rows, at);
        // The move is the project's; the view must not remove the dragged rows itself.
        return false;
    }
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        // Only local files are passed on; if none remain, nothing is emitted.
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    if (!paths.isEmpty()) {
        emit FilesDropped(paths, at);
    }
    // False for files as well, so the view takes no further action of its own.
    return false;
}

} // namespace tessaviro::studio
