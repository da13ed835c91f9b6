/*
 * Builds the transitions page: a checkable list of effects 1..EffectCount, a preview, buttons to
 * tick all, none or the favourites, and a speed slider. User changes go out through EffectsEdited
 * and SpeedEdited, but only while loading_ is false; Load, SetAll and ShowFavourites raise it so
 * their own changes are not reported. Favourites live in the shared settings file rather than in
 * the package, and are shown as a star before the name. Each item the pointer enters, or each
 * keyboard move, restarts rest_, so an effect plays only after the pointer has stayed on it for
 * kRestMs.
 */
#include "ui/EffectsPage.h"

#include "core/RecentProjects.h"
#include "trans/Effects.h"
#include "ui/EffectPreview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

namespace tessaviro::studio {
namespace {

// How long the pointer rests on an effect before it plays: moving across the list
// plays nothing.
constexpr int kRestMs = 250;
constexpr auto kFavouritesKey = "effects/favourites";
const QString kStar = QStringLiteral("★ ");

// The effect number is kept in Qt::UserRole. A null item gives 0, which the rest timer and
// ToggleFavourite treat as nothing to play or toggle.
int EffectOf(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

} // namespace

EffectsPage::EffectsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    preview_ = new EffectPreview(this);
    preview_->setAccessibleName(tr("Effect preview"));
    layout->addWidget(preview_, 0, Qt::AlignHCenter);

    auto* hint = new QLabel(tr("Rest the pointer on an effect to see it on your slides. The saver "
                               "picks one of the ticked effects at random for each slide."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    list_ = new QListWidget(this);
    list_->setAccessibleName(tr("Effects"));
    list_->setMouseTracking(true);
    // Rows start unchecked with no text. ShowFavourites gives them their names, and Load ticks
    // them.
    for (int effect = 1; effect <= EffectCount; ++effect) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, effect);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(list_, 1);
    ShowFavourites();

    summary_ = new QLabel(this);
    layout->addWidget(summary_);

    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(tr("&All"), this);
    auto* none = new QPushButton(tr("&None"), this);
    auto* favourites = new QPushButton(tr("Only &favourites"), this);
    favourites->setToolTip(tr("The saver picks at random from your favourite effects"));
    auto* star = new QPushButton(tr("Favourite ★"), this);
    star->setToolTip(tr("Mark or unmark the selected effect as a favourite (Ctrl+D)"));
    star->setShortcut(QKeySequence(tr("Ctrl+D")));
    for (QPushButton* b : {all, none, favourites, star}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    auto* speedLine = new QHBoxLayout;
    auto* speedLabel = new QLabel(tr("&Speed:"), this);
    speed_ = new QSlider(Qt::Horizontal, this);
    speed_->setRange(1, 10);
    speed_->setAccessibleName(tr("Effect speed"));
    speedLabel->setBuddy(speed_);
    speedLine->addWidget(speedLabel);
    speedLine->addWidget(new QLabel(tr("slow"), this));
    speedLine->addWidget(speed_, 1);
    speedLine->addWidget(new QLabel(tr("fast"), this));
    layout->addLayout(speedLine);

    rest_.setSingleShot(true);
    rest_.setInterval(kRestMs);
    connect(&rest_, &QTimer::timeout, this, [this] {
        // restingOn_ is 0 when the current item became null, so nothing plays.
        if (restingOn_ > 0) {
            // It plays again and again while the pointer stays on the list.
            preview_->SetLooping(list_->viewport()->underMouse());
            preview_->Play(restingOn_, speed_->value());
        }
    });
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListWidget::itemEntered, this, &EffectsPage::PlaySoon);
    // Moving with the keys plays the effect too, after the same pause as the pointer.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) { PlaySoon(item); });
    // itemChanged also fires for text changes made by ShowFavourites, which are kept out by the
    // same guard.
    connect(list_, &QListWidget::itemChanged, this, [this] {
        if (!loading_) {
            ReportChecks();
        }
    });
    connect(all, &QPushButton::clicked, this, [this] {
        // Ticks every effect through SetAll, so one EffectsEdited is sent for the whole list.
        std::set<int> every;
        for (int e = 1; e <= EffectCount; ++e) {
            every.insert(e);
        }
        SetAll(every);
    });
    connect(none, &QPushButton::clicked, this, [this] { SetAll({}); });
    connect(favourites, &QPushButton::clicked, this, [this] { SetAll(Favourites()); });
    connect(star, &QPushButton::clicked, this, &EffectsPage::ToggleFavourite);
    connect(speed_, &QSlider::valueChanged, this, [this](int value) {
        if (!loading_) {
            emit SpeedEdited(value);
        }
    });
}

// Shows a package's choices without sending them back as edits. Duplicates collapse in the set:
// allowed {3, 3, 7} ticks two rows and the summary reads "2 effect(s) ticked."
void EffectsPage::Load(const std::vector<uint8_t>& allowed, int32_t speed) {
    loading_ = true;
    const std::set<int> on(allowed.begin(), allowed.end());
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        item->setCheckState(on.contains(EffectOf(item)) ? Qt::Checked : Qt::Unchecked);
    }
    // QSlider clamps the value to its 1..10 range, and a change here sends no SpeedEdited because
    // of the guard.
    speed_->setValue(speed);
    summary_->setText(allowed.empty() ? tr("No effect: every slide appears at once.")
                                      : tr("%n effect(s) ticked.", nullptr, int(on.size())));
    loading_ = false;
}

bool EffectsPage::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the list drops a pending play and ends looping. A play in progress still runs to its
    // end, and the event is passed on unchanged.
    if (watched == list_->viewport() && event->type() == QEvent::Leave) {
        rest_.stop();
        preview_->SetLooping(false);
    }
    return QWidget::eventFilter(watched, event);
}

void EffectsPage::SetPictures(const QImage& from, const QImage& to) {
    preview_->SetPictures(from, to);
}

void EffectsPage::PlaySoon(QListWidgetItem* item) {
    // Every call restarts the single-shot timer, so sweeping across rows plays only the row where
    // the pointer stops.
    restingOn_ = EffectOf(item);
    rest_.start();
}

void EffectsPage::ReportChecks() {
    std::vector<uint8_t> allowed;
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->checkState() == Qt::Checked) {
            allowed.push_back(static_cast<uint8_t>(EffectOf(list_->item(row))));
        }
    }
    emit EffectsEdited(allowed);
}

// Checks are set with reports held back, then sent once.
void EffectsPage::SetAll(const std::set<int>& effects) {
    loading_ = true;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        item->setCheckState(effects.contains(EffectOf(item)) ? Qt::Checked : Qt::Unchecked);
    }
    loading_ = false;
    ReportChecks();
}

// Read afresh on each call. Numbers outside 1..EffectCount are dropped, so an edited settings file
// cannot add unknown effects.
std::set<int> EffectsPage::Favourites() const {
    QSettings settings(RecentProjects::DefaultSettingsFile(), QSettings::IniFormat);
    std::set<int> favourites;
    for (const QVariant& v : settings.value(QString::fromLatin1(kFavouritesKey)).toList()) {
        const int effect = v.toInt();
        if (effect >= 1 && effect <= EffectCount) {
            favourites.insert(effect);
        }
    }
    return favourites;
}

void EffectsPage::StoreFavourites(const std::set<int>& favourites) {
    QSettings settings(RecentProjects::DefaultSettingsFile(), QSettings::IniFormat);
    QVariantList list;
    for (int effect : favourites) {
        list << effect;
    }
    settings.setValue(QString::fromLatin1(kFavouritesKey), list);
}

// Works on the current item. With favourites {4, 9}, toggling 9 leaves {4}, while toggling 12
// gives {4, 9, 12}, because erase returns 0 only when the effect was absent.
void EffectsPage::ToggleFavourite() {
    const int effect = EffectOf(list_->currentItem());
    if (effect <= 0) {
        return;
    }
    std::set<int> favourites = Favourites();
    if (!favourites.erase(effect)) {
        favourites.insert(effect);
    }
    StoreFavourites(favourites);
    ShowFavourites();
}

void EffectsPage::ShowFavourites() {
    const std::set<int> favourites = Favourites();
    // The previous value is restored rather than cleared, so a call made inside another guarded
    // section keeps that section guarded.
    const bool was = loading_;
    loading_ = true;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const int effect = EffectOf(item);
        const std::string_view name = EffectName(effect);
        item->setText((favourites.contains(effect) ? kStar : QString()) + QString::number(effect) +
                      QStringLiteral(". ") + QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    loading_ = was;
}

} // namespace tessaviro::studio
