#pragma once

// The settings dialog's rules, without a widget: what its controls show for a set of
// settings, which settings they stand for when it closes, the rule that keeps one
// exit condition, the Website button's address, and the effect preview's small state
// machine. The dialog (ConfigWindow) only moves values between these and its controls.

#include "config/SaverSettings.h"
#include "config/StoredSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaviro {

inline constexpr int32_t kPanelEffectCount = kLastEffect;

// The exit check boxes, in the panel's order.
enum class ExitBox { MouseMove, MouseButton, Keyboard, Escape };

// What the panel's controls hold.
struct PanelValues {
    int32_t Seconds = 5;       // edSeconds, 1..60
    int32_t OrderTag = 0;      // gbOrder: 0 sequential, 1 random, 2 mixed
    bool DesktopStart = false; // cbDesktop
    int32_t SizeTag = 0;       // gbSize: 0 resize keeping the aspect ratio, 1 stretch, 2 keep the size
    int32_t PositionTag = 0;   // gbPosition: 0 centre, 1 random; kept while the group is disabled
    int32_t EffectSpeed = 4;   // tbEffectSpeed, 1..10
    std::array<bool, kPanelEffectCount> Effects{}; // lbEffects' check marks: entry i is effect i + 1
    bool Loop = true;
    bool Shuffle = false;
    bool Mute = false;
    bool PlayOneRandom = false;
    std::array<bool, 4> Exits{true, true, true, false}; // by ExitBox

    bool Exit(ExitBox box) const { return Exits[static_cast<size_t>(box)]; }

    friend bool operator==(const PanelValues&, const PanelValues&) = default;
};

// The controls' ranges.
inline constexpr int32_t kMinSeconds = 1, kMaxSeconds = 60;
inline constexpr int32_t kMinEffectSpeed = 1, kMaxEffectSpeed = 10;

// The panel for the settings read: values outside a control's range show clamped, an
// order other than 1 and 2 as sequential, a Stretch other than 0 and 1 as "keep the
// size" (with 3 as the random position), and when no exit condition is stored the
// keyboard one shows checked. The exit values are applied together and the rule runs
// once: box by box, an "Escape only" choice would be turned into "keyboard and Escape"
// on every opening.
PanelValues PanelFromSettings(const SaverSettings& settings);

// The settings the panel stands for, all 14 of them: Stretch is the size tag, plus the
// position tag when the size is kept.
SaverSettings SettingsFromPanel(const PanelValues& panel);

// cbExitKeyboardClick: clearing the last checked exit condition checks it again.
void KeepOneExit(std::array<bool, 4>& exits, ExitBox sender);

// The check marks for an effect set (numbers outside 1..116 mark nothing), and the set
// the marks stand for, in ascending order.
std::array<bool, kPanelEffectCount> EffectSetToList(std::string_view effectSet);
std::string EffectSetFromList(const std::array<bool, kPanelEffectCount>& checked);

// The address the Website button opens: the stored web link, with "http://" put in
// front unless it already names its scheme (http://, https:// or mailto:, in any
// letter case).
std::string WebsiteAddress(std::string_view webLink);

// One preview to play: effect 1..116 over the sample picture it reveals.
struct PreviewStart {
    int32_t Effect = 0;
    bool UseSecond = false; // reveal the second sample picture (the sunset), else the first

    friend bool operator==(const PreviewStart&, const PreviewStart&) = default;
};

// The effect preview: idle -> (a click in the effect list) requested -> (a tick of the
// preview timer with no transition running and an entry selected) running -> idle
// once the transition has ended. Each preview reveals the other sample picture.
class PreviewMachine {
public:
    enum class State { Idle, Requested, Running };

    // A click in the effect list. The caller also stops a preview that is playing.
    void Click() { state_ = State::Requested; }

    // A tick of the preview timer: the preview to start now, if any. selectedEntry is
    // the selected entry of the effect list (0-based), if one is.
    std::optional<PreviewStart> Tick(bool transitionRunning, std::optional<int32_t> selectedEntry);

    State CurrentState() const { return state_; }
    bool UseSecond() const { return useSecond_; }

private:
    State state_ = State::Idle;
    bool useSecond_ = false;
};

} // namespace tessaviro
