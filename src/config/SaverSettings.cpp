/*
 * Builds a saver's default settings by copying each same-named package header field and the extra
 * data's effect list, ready for stored values to replace.
 */
#include "config/SaverSettings.h"

namespace tessaviro {

SaverSettings SaverSettings::FromPackage(const PackageHeader& h, const ExtraData& extra) {
    SaverSettings s;
    s.Seconds = h.Seconds;
    s.Stretch = h.Stretch;
    s.DisplayOrder = h.DisplayOrder;
    s.DesktopStart = h.DesktopStart;
    s.Loop = h.Loop;
    s.Mute = h.Mute;
    s.ShuffleMelody = h.ShuffleMelody;
    // The effect bytes are copied as they are; nothing here checks their range.
    s.Effect.assign(extra.Effect.begin(), extra.Effect.end());
    s.EffectSpeed = h.EffectSpeed;
    s.PlayOneRandom = h.PlayOneRandom;
    s.ExitMouseMove = h.ExitMouseMove;
    s.ExitMouseButton = h.ExitMouseButton;
    s.ExitKeyboard = h.ExitKeyboard;
    s.ExitESC = h.ExitESC;
    return s;
}

} // namespace tessaviro
