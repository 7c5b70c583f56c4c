#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Writes `width` × `height` RGBA pixels (rows from the top) to a PNG file; false (logged) on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace engine
