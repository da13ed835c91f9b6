#pragma once

#include "package/PackageFormat.h"
#include "settings/EffectSet.h"

#include <cstdint>

namespace tessaviro {

// The user's settings of one saver: the author's defaults from the package, replaced
// by whatever the user has stored. The running saver reads these, never the header's
// fields of the same names. The table of the 14 (settings/SettingsTable.h) says how
// each is stored, where its default comes from and which values it may take; settings
// handed out by FromPackage and by a store are sanitized, so the parts that use them
// rely on those ranges.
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
    // The allowed transitions; empty: none.
    EffectSet Effect;
    int32_t EffectSpeed = 5;
    bool PlayOneRandom = false;
    bool ExitMouseMove = true;
    bool ExitMouseButton = true;
    bool ExitKeyboard = true;
    bool ExitESC = true;

    // The author's defaults, as the package carries them, sanitized.
    static SaverSettings FromPackage(const PackageHeader& header, const ExtraData& extra);

    // Every integer within its row's range. A hand-edited value outside it becomes the
    // value that plays the same (a Seconds below 0 shows as 0 did, an EffectSpeed of 99
    // as 10, a Stretch of 8 as the random position). The effect set stays as it is.
    SaverSettings Sanitized() const;

    friend bool operator==(const SaverSettings&, const SaverSettings&) = default;
};

} // namespace tessaviro
