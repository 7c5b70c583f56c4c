#pragma once

#include <cstddef>

namespace engine {

// Deepest nesting any JSON reader of the engine accepts (deeper text is refused, never recursed into).
constexpr size_t kMaxJsonDepth = 256;

}  // namespace engine
