#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace tessaviro::idle {

// The idle inhibitors applications hold on our own org.freedesktop.ScreenSaver: each
// cookie belongs to the bus name that asked for it, and only that name may give it back.
// Any client on the session bus may call us, so the table is bounded: a client that
// inhibits in a loop gets refused, it does not make us grow.
class InhibitorTable {
public:
    static constexpr std::size_t MaxPerOwner = 64;
    static constexpr std::size_t MaxInAll = 1024;
    // The application's name and its reason are only kept for messages.
    static constexpr qsizetype MaxTextLength = 200;

    struct Inhibitor {
        QString Owner;
        QString Application;
        QString Reason;
    };

    enum class Release { Released, NotHeld, NotOwner };

    // A new cookie for `owner`; nothing when the owner or the table is full.
    std::optional<uint32_t> Add(const QString& owner, const QString& application, const QString& reason);
    // Releases `cookie` if `owner` holds it.
    Release Remove(const QString& owner, uint32_t cookie);
    // Releases everything `owner` holds (it left the bus); says how many.
    std::size_t RemoveOwner(const QString& owner);

    bool Empty() const { return byCookie_.empty(); }
    std::size_t Size() const { return byCookie_.size(); }
    std::size_t CountOf(const QString& owner) const;
    const Inhibitor* Find(uint32_t cookie) const;

private:
    std::map<uint32_t, Inhibitor> byCookie_;
    uint32_t next_ = 1;
};

} // namespace tessaviro::idle
