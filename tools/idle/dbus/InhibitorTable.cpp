/*
 * Keeps the inhibitor cookies in a map keyed by cookie, handing them out from a counter that wraps
 * and skips 0 and any cookie still held. Owner checks are linear scans over the map, so Add,
 * RemoveOwner and CountOf each cost one pass, bounded by MaxInAll.
 */
#include "InhibitorTable.h"

#include <algorithm>

namespace tessaviro::idle {

std::optional<uint32_t> InhibitorTable::Add(const QString& owner, const QString& application,
                                            const QString& reason) {
    // Both limits are checked before a cookie is drawn, so a refused Add leaves next_ unchanged.
    if (byCookie_.size() >= MaxInAll || CountOf(owner) >= MaxPerOwner) {
        return std::nullopt;
    }
    // Cookie 0 is what clients keep for "none"; after a wrap, skip the ones still held
    // (at most MaxInAll, so this ends).
    while (next_ == 0 || byCookie_.contains(next_)) {
        // When next_ wraps to 0, it moves on to 1; e.g. with cookies 1 and 2 still held, the next
        // cookie is 3.
        ++next_;
    }
    const uint32_t cookie = next_++;
    byCookie_.emplace(cookie, Inhibitor{owner, application.left(MaxTextLength), reason.left(MaxTextLength)});
    return cookie;
}

InhibitorTable::Release InhibitorTable::Remove(const QString& owner, uint32_t cookie) {
    const auto it = byCookie_.find(cookie);
    if (it == byCookie_.end()) {
        return Release::NotHeld;
    }
    // A cookie named by another owner is reported as such, and its entry stays.
    if (it->second.Owner != owner) {
        return Release::NotOwner;
    }
    byCookie_.erase(it);
    return Release::Released;
}

std::size_t InhibitorTable::RemoveOwner(const QString& owner) {
    return std::erase_if(byCookie_, [&](const auto& entry) { return entry.second.Owner == owner; });
}

std::size_t InhibitorTable::CountOf(const QString& owner) const {
    return static_cast<std::size_t>(std::count_if(
        byCookie_.begin(), byCookie_.end(), [&](const auto& entry) { return entry.second.Owner == owner; }));
}

const InhibitorTable::Inhibitor* InhibitorTable::Find(uint32_t cookie) const {
    const auto it = byCookie_.find(cookie);
    return it == byCookie_.end() ? nullptr : &it->second;
}

} // namespace tessaviro::idle
