/*
 * Converts effect sets between a package's bytes, the stored comma-separated text and the dialog's
 * check marks. FromText parses each item with ParseWholeNumber and refuses numbers outside the
 * range, while FromBytes keeps bytes unchecked so that Check can report them later. Text writes
 * the set in its own order, repeats included.
 */
#include "settings/EffectSet.h"

#include "settings/StoredSettings.h"

#include <optional>

namespace tessaviro {
namespace {

std::string NoSuchEffect(int64_t number) {
    return "effect " + std::to_string(number) + " does not exist (effects are numbered " +
           std::to_string(kFirstEffect) + " to " + std::to_string(kLastEffect) + ")";
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

// Empty text counts as blank too, so FromText gives the empty set for both "" and "  ".
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

// No range check here, so a byte above 116 stays until Check reports it.
EffectSet EffectSet::FromBytes(std::span<const uint8_t> bytes) {
    EffectSet set;
    set.numbers_.assign(bytes.begin(), bytes.end());
    return set;
}

Result<EffectSet> EffectSet::FromText(std::string_view text) {
    EffectSet set;
    if (IsBlank(text)) {
        return set;
    }
    size_t begin = 0;
    // Each pass takes the item up to the next comma, and the last item runs to the end. For "1,5"
    // the comma at 1 gives "1", then from 2 there is no comma, "5" is taken and {1,5} is returned.
    while (true) {
        const size_t comma = text.find(',', begin);
        const std::string_view item =
            text.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
        const std::optional<int64_t> number = ParseWholeNumber(item);
        if (!number) {
            return Fail(Quoted(text) + " is not a list of effect numbers separated by commas");
        }
        if (*number < kFirstEffect || *number > kLastEffect) {
            return Fail(NoSuchEffect(*number));
        }
        // The range check above keeps this cast within a byte.
        set.numbers_.push_back(static_cast<uint8_t>(*number));
        if (comma == std::string_view::npos) {
            return set;
        }
        begin = comma + 1;
    }
}

EffectSet EffectSet::FromChecks(const EffectChecks& checks) {
    EffectSet set;
    for (size_t i = 0; i < checks.size(); ++i) {
        if (checks[i]) {
            // Entry i stands for effect i + 1, so the result is ascending and holds no repeats.
            set.numbers_.push_back(static_cast<uint8_t>(i + 1));
        }
    }
    return set;
}

std::string EffectSet::Text() const {
    std::string text;
    for (const uint8_t number : numbers_) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(number);
    }
    return text;
}

EffectChecks EffectSet::Checks() const {
    EffectChecks checks{};
    for (const uint8_t number : numbers_) {
        if (number >= kFirstEffect && number <= kLastEffect) {
            // Skipping out-of-range numbers keeps number - 1 inside the array.
            checks[static_cast<size_t>(number - 1)] = true;
        }
    }
    return checks;
}

Status EffectSet::Check() const {
    for (const uint8_t number : numbers_) {
        if (number < kFirstEffect || number > kLastEffect) {
            return Fail(NoSuchEffect(number));
        }
    }
    return {};
}

} // namespace tessaviro
