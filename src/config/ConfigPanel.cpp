#include "config/ConfigPanel.h"

#include <algorithm>
#include <cctype>

namespace tessaviro {

PanelValues PanelFromSettings(const SaverSettings& s) {
    PanelValues p;
    p.Seconds = std::clamp(s.Seconds, kMinSeconds, kMaxSeconds);
    p.OrderTag = s.DisplayOrder == 1 || s.DisplayOrder == 2 ? s.DisplayOrder : 0;
    p.DesktopStart = s.DesktopStart;
    p.SizeTag = s.Stretch == 0 || s.Stretch == 1 ? s.Stretch : 2;
    if (s.Stretch == 2 || s.Stretch == 3) {
        p.PositionTag = s.Stretch - 2;
    }
    p.EffectSpeed = std::clamp(s.EffectSpeed, kMinEffectSpeed, kMaxEffectSpeed);
    p.Effects = EffectSetToList(s.Effect);
    p.Loop = s.Loop;
    p.Shuffle = s.ShuffleMelody;
    p.Mute = s.Mute;
    p.PlayOneRandom = s.PlayOneRandom;
    p.Exits = {s.ExitMouseMove, s.ExitMouseButton, s.ExitKeyboard, s.ExitESC};
    KeepOneExit(p.Exits, ExitBox::Keyboard);
    return p;
}

SaverSettings SettingsFromPanel(const PanelValues& p) {
    SaverSettings s;
    s.Seconds = p.Seconds;
    s.Stretch = p.SizeTag + (p.SizeTag == 2 ? p.PositionTag : 0);
    s.DisplayOrder = p.OrderTag;
    s.DesktopStart = p.DesktopStart;
    s.Loop = p.Loop;
    s.Mute = p.Mute;
    s.ShuffleMelody = p.Shuffle;
    s.Effect = EffectSetFromList(p.Effects);
    s.EffectSpeed = p.EffectSpeed;
    s.PlayOneRandom = p.PlayOneRandom;
    s.ExitMouseMove = p.Exit(ExitBox::MouseMove);
    s.ExitMouseButton = p.Exit(ExitBox::MouseButton);
    s.ExitKeyboard = p.Exit(ExitBox::Keyboard);
    s.ExitESC = p.Exit(ExitBox::Escape);
    return s;
}

void KeepOneExit(std::array<bool, 4>& exits, ExitBox sender) {
    if (std::none_of(exits.begin(), exits.end(), [](bool on) { return on; })) {
        exits[static_cast<size_t>(sender)] = true;
    }
}

std::array<bool, kPanelEffectCount> EffectSetToList(std::string_view effectSet) {
    std::array<bool, kPanelEffectCount> checked{};
    for (const char byte : effectSet) {
        const int32_t effect = static_cast<unsigned char>(byte);
        if (effect >= 1 && effect <= kPanelEffectCount) {
            checked[static_cast<size_t>(effect - 1)] = true;
        }
    }
    return checked;
}

std::string EffectSetFromList(const std::array<bool, kPanelEffectCount>& checked) {
    std::string set;
    for (size_t i = 0; i < checked.size(); ++i) {
        if (checked[i]) {
            set.push_back(static_cast<char>(i + 1));
        }
    }
    return set;
}

std::string WebsiteAddress(std::string_view webLink) {
    std::string lower(webLink);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string_view scheme : {"http://", "https://", "mailto:"}) {
        if (lower.starts_with(scheme)) {
            return std::string(webLink);
        }
    }
    return "http://" + std::string(webLink);
}

std::optional<PreviewStart> PreviewMachine::Tick(bool transitionRunning,
                                                 std::optional<int32_t> selectedEntry) {
    if (transitionRunning) {
        return std::nullopt;
    }
    if (state_ == State::Running) {
        state_ = State::Idle;
    }
    if (state_ != State::Requested || !selectedEntry || *selectedEntry < 0 ||
        *selectedEntry >= kPanelEffectCount) {
        return std::nullopt;
    }
    state_ = State::Running;
    const PreviewStart start{*selectedEntry + 1, useSecond_};
    useSecond_ = !useSecond_;
    return start;
}

} // namespace tessaviro
