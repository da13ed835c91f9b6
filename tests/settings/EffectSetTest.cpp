// The effect set in each of its forms: the stored text people write by hand, the
// package's bytes, the dialog's check marks, and what a show draws from.

#include "settings/EffectSet.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro {
namespace {

// Spaces around numbers are trimmed, order and repeats are kept, and a leading plus sign is
// accepted. Numbers outside 1..116 are refused by value, e.g. "0,5" names effect 0. Malformed
// lists are refused as "not a list", and so is the twenty-digit value, while the eleven-digit one
// is named.
TEST(EffectSet, FromTheStoredText) {
    struct Case {
        const char* text;
        std::optional<EffectSet> set;
        const char* error; // part of the message when refused
    };
    const Case cases[] = {
        {"1,5,116", EffectSet{1, 5, 116}, ""},
        {"1, 5, 116", EffectSet{1, 5, 116}, ""},
        {" 1 ,5 , 116 ", EffectSet{1, 5, 116}, ""},
        {"", EffectSet{}, ""},
        {"  ", EffectSet{}, ""},
        {"42", EffectSet{42}, ""},
        {"5,1", EffectSet{5, 1}, ""},      // the written order stays
        {"5,5,1", EffectSet{5, 5, 1}, ""}, // and so do repeats
        {"+7", EffectSet{7}, ""},
        {"117", std::nullopt, "effect 117 does not exist"},
        {"0,5", std::nullopt, "effect 0 does not exist"},
        {"-1", std::nullopt, "effect -1 does not exist"},
        {"99999999999", std::nullopt, "effect 99999999999 does not exist"},
        {"1,,5", std::nullopt, "not a list of effect numbers"},
        {"1,5,", std::nullopt, "not a list of effect numbers"},
        {",", std::nullopt, "not a list of effect numbers"},
        {"1 5", std::nullopt, "not a list of effect numbers"},
        {"one", std::nullopt, "not a list of effect numbers"},
        {"99999999999999999999", std::nullopt, "not a list of effect numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const Result<EffectSet> set = EffectSet::FromText(c.text);
        ASSERT_EQ(set.ok(), c.set.has_value()) << (set.ok() ? "" : set.error().Text());
        if (c.set) {
            EXPECT_EQ(*set, *c.set);
            // Every set FromText accepts must also pass Check.
            EXPECT_TRUE(set->Check().ok());
        } else {
            EXPECT_NE(set.error().Text().find(c.error), std::string::npos) << set.error().Text();
        }
    }
}

// Each form of a set converts to the others: text, check marks, and back.
TEST(EffectSet, ToTextAndCheckMarksAndBack) {
    struct Case {
        const char* what;
        EffectSet set;
        std::string text;
        std::vector<int32_t> marked;
        EffectSet fromMarks; // the set the marks stand for
        bool valid;          // every number a user may choose
    };
    // Checks marks each distinct number in 1..116 and drops order, repeats and anything else. So
    // {116, 1, 5} marks 1, 5 and 116, and FromChecks gives {1, 5, 116}. Check fails for a set
    // holding 0 or 200.
    const Case cases[] = {
        {"empty", {}, "", {}, {}, true},
        {"in order", {1, 5, 116}, "1,5,116", {1, 5, 116}, {1, 5, 116}, true},
        {"the written order", {116, 1, 5}, "116,1,5", {1, 5, 116}, {1, 5, 116}, true},
        {"a repeat", {5, 5, 1}, "5,5,1", {1, 5}, {1, 5}, true},
        {"a package's byte above 116", {3, 200}, "3,200", {3}, {3}, false},
        {"a package's zero byte", {0, 7}, "0,7", {7}, {7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set.Text(), c.text);
        const EffectChecks checks = c.set.Checks();
        std::vector<int32_t> marked;
        for (size_t i = 0; i < checks.size(); ++i) {
            if (checks[i]) {
                // Index i of the check marks stands for effect i + 1.
                marked.push_back(static_cast<int32_t>(i + 1));
            }
        }
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(EffectSet::FromChecks(checks), c.fromMarks);
        EXPECT_EQ(c.set.Check().ok(), c.valid);
        // Only valid sets are read back, since FromText refuses the 0 and 200 that a package's
        // bytes may hold.
        if (c.valid) {
            EXPECT_EQ(*EffectSet::FromText(c.text), c.set) << "the text reads back as the set";
        }
    }
}

// FromBytes keeps every byte in place, including 0, 200 and the repeated 9, so Size, At and
// Numbers all give back the input unchanged. Check reports the bad byte, and Clear leaves a set
// equal to a default one.
TEST(EffectSet, APackagesBytesStayAsStored) {
    const std::vector<uint8_t> bytes = {9, 200, 9, 0, 116};
    const EffectSet set = EffectSet::FromBytes(bytes);
    ASSERT_EQ(set.Size(), 5u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(set.At(i), bytes[i]);
    }
    EXPECT_EQ(std::vector<uint8_t>(set.Numbers().begin(), set.Numbers().end()), bytes);
    EXPECT_NE(set.Check().error().Text().find("effect 200 does not exist"), std::string::npos);
    EffectSet cleared = set;
    cleared.Clear();
    EXPECT_TRUE(cleared.Empty());
    EXPECT_EQ(cleared, EffectSet{});
}

} // namespace
} // namespace tessaviro
