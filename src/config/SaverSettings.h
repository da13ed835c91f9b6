#pragma once

#include "package/PackageFormat.h"

#include <cstdint>
#include <string>

namespace tessaviro {

// The user's settings of one saver: the author's defaults from the package, replaced
// by whatever the user has stored. The running saver reads these, never the header's
// fields of the same names. Values are used as they are: a hand-edited Seconds of 0
// or an EffectSpeed of 99 reaches the parts that use them, which keep them sane.
struct SaverSettings {
    int32_t Seconds = 5;
    // 0 fit keeping the aspect ratio, 1 stretch, 2 unscaled and centred, 3 unscaled at
    // a random position.
    int32_t Stretch = 0;
    // 0 sequential, 1 random, 2 mixed.
    int32_t DisplayOrder = 0;
    bool DesktopStart = false;
    bool Loop = true;
    bool Mute = false;
    bool ShuffleMelody = false;
    // The allowed transitions, one effect number (1..116) per byte; empty: none.
    std::string Effect;
    int32_t EffectSpeed = 5;
    bool PlayOneRandom = false;
    bool ExitMouseMove = true;
    bool ExitMouseButton = true;
    bool ExitKeyboard = true;
    bool ExitESC = true;

    // The author's defaults, as the package carries them.
    static SaverSettings FromPackage(const PackageHeader& header, const ExtraData& extra);

    friend bool operator==(const SaverSettings&, const SaverSettings&) = default;
};

} // namespace tessaviro
