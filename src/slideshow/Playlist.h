#pragma once

#include "base/Random.h"
#include "base/Result.h"
#include "media/MediaPlayer.h"
#include "package/PackageReader.h"
#include "slideshow/ShowState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro {

// What the playlist asks of the window when an end report belongs to a video slide.
class PlaylistHost {
public:
    virtual ~PlaylistHost() = default;
    // Ends the video slide on screen: closes the player, deletes the clip and calls
    // for the next slide.
    virtual void EndVideo() = 0;
};

struct PlaylistSettings {
    bool Loop = true;
    bool Mute = false;
    bool ShuffleMelody = false;
};

// The melodies under the slides of the main saver: in package order or shuffled,
// once or repeated, or the one drawn at random for the run (PlayOneRandom). Each is
// extracted to the private temporary directory, played, and deleted when it ends.
// The player is shared with the video slides: every end report comes here, and the
// end of a clip moves the playlist on to its next melody. Plain logic, main thread.
class Playlist {
public:
    Playlist(const Package& package, ShowState& state, MediaPlayer& media, RandomSource& random,
             PlaylistHost& host);

    PlaylistSettings Settings;
    // The rest of the current shuffled round, taken from its end.
    std::vector<int32_t> MelodyBag;
    // The last melody of a round without Loop was taken: no new round is made.
    bool MelodyBagDone = false;

    // With playOneRandom and more than one melody, draws the run's one melody (one draw
    // of the random source) and plays only that one from now on. Before Start.
    void ChooseOneRandom(bool playOneRandom);
    // The start in the main saver: the first melody, unless muted.
    void Start();
    // The next melody, unless muted: after a video slide's clip, which stopped the
    // melody that played, has ended or could not be played at all.
    void NextMelody();
    // Extracts and plays melody index; an index past the table does nothing. Fails
    // only when the melody cannot be extracted; a player that refuses it leaves it
    // silent.
    Status LoadMelody(int32_t index);
    // The player's end report, for a melody or a video slide: deletes the melody's
    // file and starts the next one.
    void MPlayNotify(PlaybackEnd end);
    // What the player is given to report the end of a playback started elsewhere (a
    // video slide); it does nothing once the playlist is gone.
    std::function<void(PlaybackEnd)> Reporter();

    int32_t MelodyCount() const;
    // Where melody index is extracted to; empty when there is no such melody.
    std::string MelodyFileName(int32_t index) const;
    // Deletes the current melody's file (the saver's close).
    void DeleteCurrentMelodyFile() const;

private:
    bool IsMelody(int32_t index) const { return index >= 0 && index < MelodyCount(); }
    // The package's record that melody index plays.
    size_t RecordOf(int32_t index) const { return oneMelody_ ? *oneMelody_ : static_cast<size_t>(index); }
    void ChooseNextMelody();
    // Chooses the next melody and plays it, unless muted.
    void PlayNextMelody();

    const Package& package_;
    ShowState& state_;
    MediaPlayer& media_;
    RandomSource& random_;
    PlaylistHost& host_;
    // Melodies that failed while playing, one after the other.
    int32_t failedInARow_ = 0;
    // The record chosen by ChooseOneRandom: the playlist's only melody.
    std::optional<size_t> oneMelody_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace tessaviro
