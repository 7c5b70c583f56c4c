#pragma once

// What the level world reads from the player's settings and profile: through their proxies when they are
// registered, the defaults otherwise (so the world also runs headless in tools). Main thread only.
class LevelProfile {
public:
    // The "auto rope" setting; on by default.
    static bool isAutoRope();
    // The current skin number; 0 by default.
    static int currentSkin();
};
