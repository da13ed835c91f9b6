#pragma once

// The settings dialog's rules, without a widget: which control shows each setting and
// what it can show, the settings as the panel shows them, the Stretch setting as its
// two radio groups, the rule that keeps one exit condition, the Website button's
// address, and the effect preview's small state machine. The dialog (ConfigWindow)
// only moves values between the settings and its controls, row by row.

#include "settings/SaverSettings.h"
#include "settings/SettingsTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

class QCheckBox;
class QListWidget;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace tessaviro {

inline constexpr int32_t kPanelEffectCount = kLastEffect;

template <size_t N>
using RadioGroup = std::array<QRadioButton*, N>;

// The dialog's controls that show a setting, by the names the design gives them.
// Owned by the dialog's Qt parent tree.
struct PanelControls {
    QSpinBox* edSeconds = nullptr;
    RadioGroup<3> gbOrder{}; // rbSequential, rbRandom, rbMixed
    QCheckBox* cbDesktop = nullptr;
    RadioGroup<3> gbSize{};     // rbSizeResize, rbSizeStretch, rbSizeNone
    RadioGroup<2> gbPosition{}; // rbPosCenter, rbPosRandom
    QSlider* tbEffectSpeed = nullptr;
    QListWidget* lbEffects = nullptr; // entry i is effect i + 1
    QCheckBox* cbLoop = nullptr;
    QCheckBox* cbShuffle = nullptr;
    QCheckBox* cbMute = nullptr;
    QCheckBox* cbPlayOneRandom = nullptr;
    QCheckBox* cbExitMouseMove = nullptr;
    QCheckBox* cbExitMouseButton = nullptr;
    QCheckBox* cbExitKeyboard = nullptr;
    QCheckBox* cbExitEscape = nullptr;
};

// The Stretch setting, shown by two radio groups: the size (resize, stretch, keep), and
// for a kept size its place (centre, random). The place keeps its choice while another
// size is chosen, and counts only with a kept size.
struct SizeAndPosition {
    RadioGroup<3> PanelControls::*size;
    RadioGroup<2> PanelControls::*position;
};

// The control a setting shows in: a number in a spin edit or a track bar, a choice of
// radio buttons (the one checked is the value), a check box, the effect list's marks.
using PanelControl =
    std::variant<QSpinBox * PanelControls::*, QSlider * PanelControls::*, QCheckBox * PanelControls::*,
                 QListWidget * PanelControls::*, RadioGroup<3> PanelControls::*, SizeAndPosition>;

// One setting in the dialog: its settings row (by member), its control, and for an
// integer what the control can show (a value outside shows at the nearer end).
struct PanelRow {
    SettingMember setting;
    PanelControl control;
    std::optional<ValueRange> shown{};
};

inline constexpr PanelRow kPanelRows[] = {
    {&SaverSettings::Seconds, &PanelControls::edSeconds, ValueRange{1, 60}},
    {&SaverSettings::Stretch, SizeAndPosition{&PanelControls::gbSize, &PanelControls::gbPosition},
     ValueRange{0, 3}},
    {&SaverSettings::DisplayOrder, &PanelControls::gbOrder, ValueRange{0, 2}},
    {&SaverSettings::DesktopStart, &PanelControls::cbDesktop},
    {&SaverSettings::Loop, &PanelControls::cbLoop},
    {&SaverSettings::Mute, &PanelControls::cbMute},
    {&SaverSettings::ShuffleMelody, &PanelControls::cbShuffle},
    {&SaverSettings::Effect, &PanelControls::lbEffects},
    {&SaverSettings::EffectSpeed, &PanelControls::tbEffectSpeed, ValueRange{1, 10}},
    {&SaverSettings::PlayOneRandom, &PanelControls::cbPlayOneRandom},
    {&SaverSettings::ExitMouseMove, &PanelControls::cbExitMouseMove},
    {&SaverSettings::ExitMouseButton, &PanelControls::cbExitMouseButton},
    {&SaverSettings::ExitKeyboard, &PanelControls::cbExitKeyboard},
    {&SaverSettings::ExitESC, &PanelControls::cbExitEscape},
};

namespace detail {

// Each setting has its row here, in the settings table's order, with a control of
// its kind; what an integer's control shows lies within what the setting may hold, and
// a choice of radio buttons has one for every value.
constexpr bool PanelRowsFollowTheSettings() {
    if (std::size(kPanelRows) != kSettingCount) {
        return false;
    }
    for (size_t i = 0; i < kSettingCount; ++i) {
        const SettingRow& setting = kSettingRows[i];
        const PanelRow& panel = kPanelRows[i];
        if (panel.setting != setting.member) {
            return false;
        }
        bool fits = false;
        switch (setting.kind) {
        case SettingKind::Integer:
            fits = !std::holds_alternative<QCheckBox * PanelControls::*>(panel.control) &&
                   !std::holds_alternative<QListWidget * PanelControls::*>(panel.control) && panel.shown &&
                   panel.shown->low >= setting.range->low && panel.shown->high <= setting.range->high;
            if (std::holds_alternative<RadioGroup<3> PanelControls::*>(panel.control)) {
                fits = fits && panel.shown->low == 0 && panel.shown->high == 2;
            }
            if (std::holds_alternative<SizeAndPosition>(panel.control)) {
                fits = fits && panel.shown->low == 0 && panel.shown->high == 3;
            }
            break;
        case SettingKind::Boolean:
            fits = std::holds_alternative<QCheckBox * PanelControls::*>(panel.control) && !panel.shown;
            break;
        case SettingKind::EffectSet:
            fits = std::holds_alternative<QListWidget * PanelControls::*>(panel.control) && !panel.shown;
            break;
        }
        if (!fits) {
            return false;
        }
    }
    return true;
}

} // namespace detail

static_assert(detail::PanelRowsFollowTheSettings());

// The Stretch setting's radio groups: the size (0 resize, 1 stretch, 2 keep) and the
// place of a kept size (0 centre, 1 random), and back.
constexpr int32_t SizeChoice(int32_t stretch) {
    return stretch <= 1 ? stretch : 2;
}
constexpr int32_t PositionChoice(int32_t stretch) {
    return stretch == 3 ? 1 : 0;
}
constexpr int32_t StretchFromChoices(int32_t size, int32_t position) {
    return size == 2 ? 2 + position : size;
}

// The exit check boxes, in the panel's order.
enum class ExitBox { MouseMove, MouseButton, Keyboard, Escape };

// The settings behind the exit check boxes, by ExitBox.
inline constexpr std::array<bool SaverSettings::*, 4> kExitSettings = {
    &SaverSettings::ExitMouseMove, &SaverSettings::ExitMouseButton, &SaverSettings::ExitKeyboard,
    &SaverSettings::ExitESC};

// The settings as the panel shows them, and as closing the dialog then writes them:
// each integer within what its control can show, the effect set as the list's marks
// (each effect once, in ascending order), and, when no exit condition is set, the
// keyboard one. The exit values are taken together and the rule runs once: box by
// box, an "Escape only" choice would be turned into "keyboard and Escape" on every
// opening. Takes sanitized settings.
SaverSettings ShownSettings(const SaverSettings& settings);

// cbExitKeyboardClick: clearing the last checked exit condition checks it again.
void KeepOneExit(std::array<bool, 4>& exits, ExitBox sender);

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
