#pragma once

#include "base/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaviro {

// The first and last effect number a user may choose.
inline constexpr int32_t kFirstEffect = 1;
inline constexpr int32_t kLastEffect = 116;

// The settings dialog's check marks, one per effect: entry i is effect i + 1.
using EffectChecks = std::array<bool, kLastEffect>;

// The transitions a show draws from. The numbers keep the order they were written in,
// repeats included: a draw picks an entry by its index, so one seed gives one run and
// a number written twice comes up twice as often. A package's set is taken byte for
// byte: a number above 116 stays, and the engine plays a random effect for it.
class EffectSet {
public:
    EffectSet() = default;
    EffectSet(std::initializer_list<uint8_t> numbers) : numbers_(numbers) {}

    // A package's set, one number per byte, as stored.
    static EffectSet FromBytes(std::span<const uint8_t> bytes);
    // The stored text: effect numbers separated by commas, blanks around each allowed
    // ("1,5,116", "1, 5, 116"); blank text is the empty set. Fails, saying why, for a
    // number outside 1..116 or a list that is not one (an empty item, a word).
    static Result<EffectSet> FromText(std::string_view text);
    // The set the dialog's marks stand for: the checked effects in ascending order.
    static EffectSet FromChecks(const EffectChecks& checks);

    // The stored text, in the set's own order: "1,5,116"; "" for the empty set.
    std::string Text() const;
    // A mark for every effect the set holds; numbers outside 1..116 mark nothing.
    EffectChecks Checks() const;
    // Fails, naming it, for the first number outside 1..116.
    Status Check() const;

    size_t Size() const { return numbers_.size(); }
    bool Empty() const { return numbers_.empty(); }
    // The number at index, which is below Size().
    int32_t At(size_t index) const { return numbers_[index]; }
    std::span<const uint8_t> Numbers() const { return numbers_; }
    // Empties the set; a show that does so plays no transition for the rest of its run.
    void Clear() { numbers_.clear(); }

    friend bool operator==(const EffectSet&, const EffectSet&) = default;

private:
    std::vector<uint8_t> numbers_;
};

} // namespace tessaviro
