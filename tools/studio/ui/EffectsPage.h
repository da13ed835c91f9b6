#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <set>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QSlider;
class QLabel;

namespace tessaviro::studio {

class EffectPreview;

// The transitions page: which of the 116 effects the saver may choose from (at random,
// each time), their speed, and the user's favourites across projects. Resting the
// pointer on an effect, or moving to it with the keys, plays it on two of the user's
// own slides in the real engine, so an effect is judged before it is chosen.
class EffectsPage : public QWidget {
    Q_OBJECT

public:
    explicit EffectsPage(QWidget* parent = nullptr);

    // The package's effect list (numbers as stored) and the header's speed.
    void Load(const std::vector<uint8_t>& allowed, int32_t speed);
    // The two pictures the hover preview plays between.
    void SetPictures(const QImage& from, const QImage& to);
    EffectPreview& Preview() { return *preview_; }
    QListWidget& List() { return *list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void EffectsEdited(const std::vector<uint8_t>& allowed);
    void SpeedEdited(int32_t speed);

private:
    void PlaySoon(QListWidgetItem* item);
    void ReportChecks();
    void SetAll(const std::set<int>& effects);
    void ToggleFavourite();
    void ShowFavourites();
    std::set<int> Favourites() const;
    void StoreFavourites(const std::set<int>& favourites);

    QListWidget* list_ = nullptr;
    QSlider* speed_ = nullptr;
    QLabel* summary_ = nullptr;
    EffectPreview* preview_ = nullptr;
    QTimer rest_;
    int restingOn_ = 0;
    bool loading_ = false;
};

} // namespace tessaviro::studio
