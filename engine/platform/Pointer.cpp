/*
 * Picks the pointer kind at compile time from the target platform.
 */
#include "engine/platform/Pointer.h"

namespace engine {

PointerKind platformPointer() {
#ifdef __ANDROID__
    return PointerKind::Touch;
#else
    return PointerKind::Mouse;
#endif
}

}  // namespace engine
