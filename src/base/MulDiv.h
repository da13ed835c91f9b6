#pragma once

#include <cstdint>

namespace tessaviro {

// a * b / c with a 64-bit intermediate product, rounded to the nearest integer
// with halves away from zero; c == 0 yields -1. The result is truncated to 32 bits
// like the system routine it stands for (an out-of-range quotient is the caller's fault).
constexpr int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) {
        return -1;
    }
    int64_t product = int64_t{a} * int64_t{b};
    int64_t divisor = c;
    if (divisor < 0) {
        divisor = -divisor;
        product = -product;
    }
    const int64_t half = divisor / 2;
    const int64_t rounded = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    return static_cast<int32_t>(rounded);
}

} // namespace tessaviro
