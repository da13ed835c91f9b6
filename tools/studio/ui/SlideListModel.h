#pragma once

#include "core/MediaKinds.h"
#include "core/ThumbnailLoader.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <vector>

namespace tessaviro::studio {

// A slide as the storyboard shows it.
struct SlideEntry {
    QString Path; // absolute
    QString Caption;
    bool Missing = false;
    bool Duplicate = false;
    friend bool operator==(const SlideEntry&, const SlideEntry&) = default;
};

// The storyboard's rows: the project's slides with their thumbnails, made by the
// thumbnail loader as they are needed. It edits nothing itself: a drag inside the list
// or files dropped on it come out as requests the window turns into the project's
// (undoable) edits.
class SlideListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Roles { PathRole = Qt::UserRole + 1, UnreadableRole, MissingRole };

    SlideListModel(ThumbnailLoader& loader, QObject* parent = nullptr);

    // The slides now; only what changed is announced (a caption edit repaints one row).
    void SetSlides(std::vector<SlideEntry> slides);
    const std::vector<SlideEntry>& Slides() const { return slides_; }
    // Pictures the player cannot read, by path, with the decoder's words.
    QString ProblemOf(const QString& path) const { return problems_.value(path); }
    int UnreadableCount() const { return int(problems_.size()); }
    // The thumbnail of a path, when made.
    QImage ThumbnailOf(const QString& path) const { return thumbnails_.value(path); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // Rows dragged to before row `to` (rows.size() == slides: to the end).
    void MoveRequested(const QList<int>& rows, int to);
    // Files or folders dropped before row `at`.
    void FilesDropped(const QStringList& paths, int at);
    // A picture turned out unreadable, or every thumbnail asked for has arrived.
    void ProblemsChanged();
    void ThumbnailsDone();

private:
    void Take(const QList<ReadyThumbnail>& batch);
    QPixmap Waiting() const;
    void RequestMissing();

    ThumbnailLoader& loader_;
    std::vector<SlideEntry> slides_;
    QHash<QString, QImage> thumbnails_;
    QHash<QString, QString> problems_;
    QSet<QString> requested_;
    mutable QPixmap waiting_;
};

} // namespace tessaviro::studio
