#include "slideshow/Playlist.h"

#include "package/Extract.h"
#include "platform/XdgDirs.h"
#include "slideshow/Log.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tessaviro {

Playlist::Playlist(const Package& package, ShowState& state, MediaPlayer& media, RandomSource& random,
                   PlaylistHost& host)
    : package_(package), state_(state), media_(media), random_(random), host_(host) {}

int32_t Playlist::MelodyCount() const {
    if (oneMelody_) {
        return 1;
    }
    return std::clamp(package_.header.MelodyCount, 0, static_cast<int32_t>(package_.melodies.size()));
}

std::string Playlist::MelodyFileName(int32_t index) const {
    if (!IsMelody(index)) {
        return {};
    }
    Result<std::string> name = TempFileName("SSSND", package_.melodies[RecordOf(index)].Ext);
    return name ? *name : std::string();
}

void Playlist::ChooseOneRandom(bool playOneRandom) {
    oneMelody_.reset();
    const int32_t count = MelodyCount();
    if (!playOneRandom || package_.header.MelodyCount <= 1 || count == 0) {
        return;
    }
    // One draw over the header's count, as the table stands in the package.
    const int32_t r = random_.Below(package_.header.MelodyCount);
    oneMelody_ = static_cast<size_t>(std::min(r, count - 1));
}

void Playlist::DeleteCurrentMelodyFile() const {
    const std::string file = MelodyFileName(state_.MelodyIndex);
    if (!file.empty()) {
        std::remove(file.c_str());
    }
}

std::function<void(PlaybackEnd)> Playlist::Reporter() {
    return [this, alive = std::weak_ptr<char>(alive_)](PlaybackEnd end) {
        if (alive.lock()) {
            MPlayNotify(end);
        }
    };
}

void Playlist::Start() {
    if (Settings.Mute) {
        return;
    }
    if (Settings.ShuffleMelody) {
        // The first draw of a shuffled playlist is the one every end makes.
        MPlayNotify(PlaybackEnd::Finished);
        return;
    }
    if (const Status loaded = LoadMelody(state_.MelodyIndex); !loaded) {
        // A melody that cannot be extracted leaves the saver silent, not stopped.
        qCInfo(lcSlideshow, "no melody: %s", loaded.error().Text().c_str());
    }
}

Status Playlist::LoadMelody(int32_t index) {
    if (!IsMelody(index)) {
        return {};
    }
    const ItemRecord& melody = package_.melodies[RecordOf(index)];
    const std::string item = "melody " + std::to_string(index);
    Result<std::string> name = TempFileName("SSSND", melody.Ext);
    if (!name) {
        return std::move(name).About(item).status();
    }
    if (Status extracted = ExtractEmbedded(package_, MelodyFile(package_, RecordOf(index)), *name);
        !extracted) {
        return std::move(extracted).About(item);
    }
    media_.Close();
    if (!media_.Open(*name)) {
        qCInfo(lcSlideshow, "%s stays silent: the media player did not open it", item.c_str());
        return {};
    }
    media_.Play(Reporter());
    return {};
}

void Playlist::NextMelody() {
    try {
        failedInARow_ = 0;
        DeleteCurrentMelodyFile();
        PlayNextMelody();
    } catch (...) {
        // The player's failures end a melody silently; the slideshow goes on.
    }
}

void Playlist::MPlayNotify(PlaybackEnd end) {
    if (state_.VideoPlaying) {
        // A clip that failed while playing ends too, or the show would stay on it;
        // either way the melodies go on.
        try {
            host_.EndVideo();
        } catch (...) {
        }
        NextMelody();
        return;
    }
    try {
        media_.Close();
        // A melody that failed while playing moves on like one that finished, so one
        // bad file does not silence the rest of the run; a whole round of failures in
        // a row stops, as a melody the player refuses does.
        failedInARow_ = end == PlaybackEnd::Failed ? failedInARow_ + 1 : 0;
        DeleteCurrentMelodyFile();
        if (failedInARow_ >= std::max(MelodyCount(), 1)) {
            qCInfo(lcSlideshow, "the melodies stop: each of them failed while playing");
            return;
        }
        PlayNextMelody();
    } catch (...) {
        // The player's failures end a melody silently; the slideshow goes on.
    }
}

void Playlist::PlayNextMelody() {
    ChooseNextMelody();
    if (!Settings.Mute && IsMelody(state_.MelodyIndex)) {
        if (const Status loaded = LoadMelody(state_.MelodyIndex); !loaded) {
            qCInfo(lcSlideshow, "no melody: %s", loaded.error().Text().c_str());
        }
    }
}

void Playlist::ChooseNextMelody() {
    const int32_t count = MelodyCount();
    if (!Settings.ShuffleMelody) {
        ++state_.MelodyIndex;
        if (state_.MelodyIndex >= count && Settings.Loop) {
            state_.MelodyIndex = 0;
        }
        return;
    }
    if (MelodyBag.empty() && !MelodyBagDone) {
        // Each position is swapped with one drawn from the whole range, not from the
        // rest: the orders are not all equally likely, and a seed replays them.
        for (int32_t i = 0; i < count; ++i) {
            MelodyBag.push_back(i);
        }
        for (int32_t j = 0; j < count; ++j) {
            std::swap(MelodyBag[static_cast<size_t>(j)],
                      MelodyBag[static_cast<size_t>(random_.Below(count))]);
        }
    }
    if (MelodyBag.empty()) {
        state_.MelodyIndex = -1;
        return;
    }
    state_.MelodyIndex = MelodyBag.back();
    MelodyBag.pop_back();
    if (MelodyBag.empty() && !Settings.Loop) {
        MelodyBagDone = true;
    }
}

} // namespace tessaviro
