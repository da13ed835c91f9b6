#include "AudioPlan.h"

#include <QDir>
#include <QFile>
#include <limits>

namespace tessaviro {

// Stands where the saver's media player is: it records what the playlist plays and
// when, and keeps a copy of each melody for the sound track.
class AudioPlanner::Player final : public MediaPlayer {
public:
    Player(AudioPlanner& planner, std::string workDir, DurationProbe probe)
        : planner_(planner), workDir_(std::move(workDir)), probe_(std::move(probe)) {}

    bool Open(const std::string& file) override {
        Close();
        const int32_t melody = planner_.state_.MelodyIndex;
        std::string kept = file;
        if (!planner_.state_.VideoPlaying) {
            auto found = copies_.find(melody);
            if (found == copies_.end()) {
                const QString copy =
                    QDir(QString::fromStdString(workDir_)).filePath(QStringLiteral("melody-%1").arg(melody));
                QFile::remove(copy);
                if (!QFile::copy(QString::fromStdString(file), copy)) {
                    return false;
                }
                found = copies_.emplace(melody, Copy{copy.toStdString(), probe_(copy.toStdString())}).first;
            }
            if (!found->second.duration) {
                return false;
            }
            kept = found->second.file;
            duration_ = *found->second.duration;
        }
        file_ = kept;
        melody_ = planner_.state_.VideoPlaying ? -1 : melody;
        return true;
    }
    void Close() override {
        if (playing_) {
            planner_.segments_.back().EndMs = std::min(planner_.segments_.back().EndMs, planner_.now_);
        }
        playing_ = false;
        file_.clear();
    }
    void Play(std::function<void(PlaybackEnd)> onEnd) override {
        if (file_.empty()) {
            return;
        }
        onEnd_ = std::move(onEnd);
        playing_ = true;
        const int64_t end = melody_ < 0 ? std::numeric_limits<int64_t>::max() : planner_.now_ + duration_;
        planner_.segments_.push_back({file_, planner_.now_, end, melody_});
        // A melody too short to hear moves on as one that failed: a playlist of
        // nothing but such files stops after one round instead of looping forever.
        failedShort_ = melody_ >= 0 && duration_ <= 0;
    }
    std::string FileName() const override { return file_; }
    std::optional<VideoSize> NaturalSize() const override { return std::nullopt; }
    void SetVideoSink(VideoSink*) override {}

    // The playing melody's end, if it has one before max.
    std::optional<int64_t> MelodyEnd() const {
        if (!playing_ || melody_ < 0) {
            return std::nullopt;
        }
        return planner_.segments_.back().EndMs;
    }
    // Reports the end to the playlist (which may start the next melody).
    void End() {
        playing_ = false;
        auto onEnd = std::move(onEnd_);
        onEnd_ = nullptr;
        if (onEnd) {
            onEnd(failedShort_ ? PlaybackEnd::Failed : PlaybackEnd::Finished);
        }
    }

private:
    struct Copy {
        std::string file;
        std::optional<int64_t> duration;
    };
    AudioPlanner& planner_;
    std::string workDir_;
    DurationProbe probe_;
    std::map<int32_t, Copy> copies_;
    std::string file_;
    int32_t melody_ = -1;
    int64_t duration_ = 0;
    bool playing_ = false;
    bool failedShort_ = false;
    std::function<void(PlaybackEnd)> onEnd_;
};

AudioPlanner::AudioPlanner(const Package& package, PlaylistSettings settings, RandomSource& random,
                           std::string workDir, DurationProbe probe)
    : package_(package) {
    state_.RunMode = RunMode::MainSaver;
    player_ = std::make_unique<Player>(*this, std::move(workDir), std::move(probe));
    playlist_ =
        std::make_unique<Playlist>(package_, state_, *player_, random, static_cast<PlaylistHost&>(*this));
    playlist_->Settings = settings;
}

AudioPlanner::~AudioPlanner() {
    playlist_->DeleteCurrentMelodyFile();
}

void AudioPlanner::Start() {
    now_ = 0;
    playlist_->Start();
}

void AudioPlanner::AdvanceTo(int64_t filmMs) {
    // Every end is one step of the playlist; a round of melodies that all fail stops it.
    while (true) {
        const std::optional<int64_t> end = player_->MelodyEnd();
        if (!end || *end > filmMs) {
            break;
        }
        now_ = std::max(now_, *end);
        player_->End();
    }
    now_ = std::max(now_, filmMs);
}

void AudioPlanner::ClipStarts(int64_t filmMs, const std::string& clip) {
    AdvanceTo(filmMs);
    // As the saver's video slide does: the melody stops, the clip plays and its end
    // report goes to the playlist.
    player_->Close();
    state_.VideoPlaying = true;
    if (player_->Open(clip)) {
        player_->Play(playlist_->Reporter());
    }
}

void AudioPlanner::ClipEnds(int64_t filmMs) {
    now_ = std::max(now_, filmMs);
    if (!state_.VideoPlaying) {
        return;
    }
    player_->Close();
    // The clip's end moves the playlist on to its next melody.
    playlist_->MPlayNotify(PlaybackEnd::Finished);
}

void AudioPlanner::EndVideo() {
    state_.VideoPlaying = false;
}

} // namespace tessaviro
