#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace engine {

class Node;
class ProgramState;
class Texture2D;

// One corner of a drawn triangle: world position in points, colour (opacity already applied) and
// texture coordinate (0..1 across the texture; beyond 1 repeats when the texture wraps).
struct Vertex {
    Vec2 position;
    Color4B color;
    Vec2 texCoord;
};

// How a drawing is blended with what is below it.
enum class BlendMode {
    Alpha,     // ordinary transparency (premultiplied-free source alpha)
    Additive,  // glows and sparks
};

// An indexed triangle list, the primitive behind sprites, nine-slice images, particles and draw nodes.
// Everything it points at is borrowed for the duration of the call.
struct TrianglesCommand {
    const Node* node = nullptr;          // the node drawing (program states may hang on it)
    Texture2D* texture = nullptr;        // null: untextured, vertex colours only
    const Vertex* vertices = nullptr;
    size_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    size_t indexCount = 0;
    BlendMode blend = BlendMode::Alpha;
    ProgramState* programState = nullptr;  // null: the default picture program
    float globalZOrder = 0.0f;
};

// Horizontal alignment of the lines of a text inside its box.
enum class TextHAlign { Left, Center, Right };
// Vertical alignment of the block of lines inside its box.
enum class TextVAlign { Top, Center, Bottom };

// A text to draw, already broken into lines by the text widget with the same font metrics the renderer
// will use. The box is the node's content rectangle, (0, 0) to boxSize in node coordinates.
struct TextCommand {
    const Node* node = nullptr;
    AffineTransform transform;           // node to world
    const std::vector<std::string>* lines = nullptr;  // UTF-8, borrowed
    std::string fontPath;                // resolved font file
    float fontSize = 24.0f;              // points
    float lineHeight = 0.0f;             // points between baselines
    Size boxSize;
    TextHAlign hAlign = TextHAlign::Left;
    TextVAlign vAlign = TextVAlign::Top;
    Color4B color;                       // opacity applied
    Color4B outlineColor;
    float outlineSize = 0.0f;            // points; 0: no outline
    Color4B glowColor;
    bool glow = false;
    bool gray = false;                   // the text widget's own grey flag
    float globalZOrder = 0.0f;
};

}  // namespace engine
