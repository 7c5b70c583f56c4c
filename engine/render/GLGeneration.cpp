/*
 * Keeps the counter that tells current GPU objects from stale ones.
 */
#include "engine/render/GLGeneration.h"

namespace engine {

namespace {
unsigned generation = 0;
}

unsigned currentGLGeneration() {
    return generation;
}
void startGLGeneration() {
    ++generation;
}

}  // namespace engine
