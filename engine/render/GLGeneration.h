#pragma once

namespace engine {

// GPU objects belong to one GL context. Each renderer starts a new generation; a texture or program built in
// an earlier one is built again instead of being used (or deleted) in a context it does not belong to.
// Main thread only.
unsigned currentGLGeneration();
// Called by a new renderer, whose context is current.
void startGLGeneration();

}  // namespace engine
