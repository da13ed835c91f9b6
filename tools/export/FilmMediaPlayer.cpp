#include "FilmMediaPlayer.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <limits>

namespace tessaviro {

FilmMediaPlayer::FilmMediaPlayer(MelodyCopies copies, ClipDecoder* clips)
    : copies_(std::move(copies)), clips_(clips) {}

const FilmMediaPlayer::Copy* FilmMediaPlayer::CopyOf(int32_t melody, const std::string& file) {
    auto found = kept_.find(melody);
    if (found == kept_.end()) {
        if (copies_.WorkDir.empty() || !copies_.Probe) {
            return nullptr;
        }
        const QString copy =
            QDir(QString::fromStdString(copies_.WorkDir)).filePath(QStringLiteral("melody-%1").arg(melody));
        QFile::remove(copy);
        if (!QFile::copy(QString::fromStdString(file), copy)) {
            return nullptr;
        }
        found = kept_.emplace(melody, Copy{copy.toStdString(), copies_.Probe(copy.toStdString())}).first;
    }
    return &found->second;
}

bool FilmMediaPlayer::Open(const std::string& file) {
    Close();
    const std::optional<int32_t> melody = MelodyOf ? MelodyOf(file) : std::nullopt;
    if (!melody) {
        if (clips_ == nullptr || !clips_->Open(file)) {
            return false;
        }
        clipOpen_ = true;
        file_ = file;
        heard_ = file;
        melody_ = -1;
        return true;
    }
    const Copy* copy = CopyOf(*melody, file);
    if (copy == nullptr || !copy->Duration) {
        return false;
    }
    file_ = file;
    heard_ = copy->File;
    melody_ = *melody;
    duration_ = *copy->Duration;
    return true;
}

void FilmMediaPlayer::Close() {
    if (playing_) {
        segments_.back().EndMs = std::min(segments_.back().EndMs, now_);
    }
    playing_ = false;
    onEnd_ = nullptr;
    if (clipOpen_) {
        clips_->Close();
        clipOpen_ = false;
    }
    file_.clear();
    heard_.clear();
}

void FilmMediaPlayer::Play(std::function<void(PlaybackEnd)> onEnd) {
    if (file_.empty() || playing_) {
        return;
    }
    onEnd_ = std::move(onEnd);
    playing_ = true;
    // A clip plays until the film has drawn its last picture.
    const int64_t end = clipOpen_ ? std::numeric_limits<int64_t>::max() : now_ + duration_;
    segments_.push_back({heard_, now_, end, melody_});
    // A melody too short to hear moves on as one that failed: a playlist of nothing
    // but such files stops after one round instead of looping forever.
    failedShort_ = !clipOpen_ && duration_ <= 0;
}

std::optional<VideoSize> FilmMediaPlayer::NaturalSize() const {
    return clipOpen_ ? clips_->NaturalSize() : std::nullopt;
}

void FilmMediaPlayer::ReportEnd(PlaybackEnd end) {
    // The report may open and play the next file at once.
    playing_ = false;
    auto onEnd = std::move(onEnd_);
    onEnd_ = nullptr;
    if (onEnd) {
        onEnd(end);
    }
}

void FilmMediaPlayer::AdvanceTo(int64_t filmMs) {
    // Every end is one step of the playlist; a round of melodies that all fail stops it.
    while (playing_ && !clipOpen_ && segments_.back().EndMs <= filmMs) {
        now_ = std::max(now_, segments_.back().EndMs);
        ReportEnd(failedShort_ ? PlaybackEnd::Failed : PlaybackEnd::Finished);
    }
    now_ = std::max(now_, filmMs);
}

void FilmMediaPlayer::ClipFinished() {
    if (!playing_ || !clipOpen_) {
        return;
    }
    segments_.back().EndMs = std::min(segments_.back().EndMs, now_);
    ReportEnd(PlaybackEnd::Finished);
}

} // namespace tessaviro
