#pragma once

#include <cstdint>

// The snapshot of the input state the hero reads once per frame.
struct InputFrame {
    // Key bits.
    enum KEY : uint8_t {
        KEY_RIGHT = 1,
        KEY_LEFT = 2,
        KEY_UP = 4,
        KEY_DOWN = 8,
        KEY_ROPE = 16,  // a finger on the control panel, or space
        KEY_PUSH = 32,  // a swipe was made; cleared once the push is applied
    };
    // Indexes of the two ratio values.
    enum RATIO : uint8_t {
        RATIO_0 = 0,
        RATIO_ROPE = 1,  // rope length control: -1 shorten, +1 lengthen, 0 keep
    };

    uint8_t keys = 0;
    float ratio[2] = {0.0f, 0.0f};
    float rotation = 0.0f;
    float vectorX = 0.0f;
    float vectorY = 0.0f;

    // True when the bit `key` is set.
    bool isSet(KEY key) const { return (keys & key) != 0; }
};
