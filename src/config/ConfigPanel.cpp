/*
 * ShownSettings walks the panel rows to clamp each integer and rebuild the effect set, then
 * applies KeepOneExit once to all four exits; PreviewMachine::Tick steps the preview's states and
 * alternates the sample picture.
 */
#include "config/ConfigPanel.h"

#include <algorithm>
#include <cctype>

namespace tessaviro {

SaverSettings ShownSettings(const SaverSettings& settings) {
    SaverSettings shown = settings;
    for (const PanelRow& row : kPanelRows) {
        if (row.shown) {
            // Only integer rows carry a shown range, so this get never meets a bool or effect
            // member.
            int32_t& value = shown.*std::get<int32_t SaverSettings::*>(row.setting);
            value = row.shown->Apply(value);
        }
        if (const auto* effects = std::get_if<EffectSet SaverSettings::*>(&row.setting)) {
            shown.** effects = EffectSet::FromChecks((shown.**effects).Checks());
        }
    }
    std::array<bool, 4> exits{};
    for (size_t i = 0; i < exits.size(); ++i) {
        exits[i] = shown.*kExitSettings[i];
    }
    KeepOneExit(exits, ExitBox::Keyboard);
    for (size_t i = 0; i < exits.size(); ++i) {
        shown.*kExitSettings[i] = exits[i];
    }
    return shown;
}

void KeepOneExit(std::array<bool, 4>& exits, ExitBox sender) {
    // Only all-off changes: the sender is checked again, so ShownSettings turns no exits into
    // keyboard only.
    if (std::none_of(exits.begin(), exits.end(), [](bool on) { return on; })) {
        exits[static_cast<size_t>(sender)] = true;
    }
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
    // Running falls back to Idle on the first tick after the transition ends.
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
    // Effects count from 1, so entry 0 previews effect 1.
    const PreviewStart start{*selectedEntry + 1, useSecond_};
    useSecond_ = !useSecond_;
    return start;
}

} // namespace tessaviro
