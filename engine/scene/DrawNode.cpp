/*
 * Builds shapes out of coloured triangles and hands them to the renderer as one command. The shape
 * methods all end in addTriangle, which appends three vertices in node coordinates; draw
 * transforms a copy of them, so moving the node needs no rebuilding. Shapes pile up until clear is
 * called.
 */
#include "engine/scene/DrawNode.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Renderer.h"

namespace engine {

namespace {

// Clamps each channel, then adds 0.5 so the cast rounds to nearest: 0.5 becomes 128.
Color4B toBytes(const Color4F& c) {
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return Color4B(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// A draw call indexes at most 65536 vertices.
constexpr size_t kMaxVertices = 65535;

}  // namespace

DrawNode::DrawNode(float lineWidth) : _lineWidth(lineWidth) {}

DrawNode* DrawNode::create(float defaultLineWidth) {
    auto* node = new DrawNode(defaultLineWidth);
    node->autorelease();
    return node;
}

// A triangle that doesn't fit is dropped whole. The limit holds exactly 21845 triangles and keeps
// each index within uint16_t.
void DrawNode::addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& color) {
    if (_vertices.size() + 3 > kMaxVertices) return;
    _vertices.push_back({a, color, {}});
    _vertices.push_back({b, color, {}});
    _vertices.push_back({c, color, {}});
}

void DrawNode::drawDot(const Vec2& center, float radius, const Color4F& color) {
    const int segments = 24;
    Color4B c = toBytes(color);
    for (int i = 0; i < segments; ++i) {
        float a0 = 2.0f * kPi * i / segments, a1 = 2.0f * kPi * (i + 1) / segments;
        addTriangle(center, center + Vec2(std::cos(a0), std::sin(a0)) * radius,
                    center + Vec2(std::cos(a1), std::sin(a1)) * radius, c);
    }
}

// n is the side offset: from (0, 0) to (10, 0) with radius 1 it is (0, 1), so the quad's corners
// lie at y -1 and 1. Segments without a direction draw nothing.
void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    Vec2 dir = (to - from).normalized();
    if (dir == Vec2()) return;
    Vec2 n = Vec2(-dir.y, dir.x) * radius;
    Color4B c = toBytes(color);
    addTriangle(from - n, from + n, to - n, c);
    addTriangle(to - n, from + n, to + n, c);
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color) {
    drawSegment(from, to, _lineWidth * 0.5f, color);
}

// The fill is a fan from the first point, which is why the polygon must be convex. The border is
// centred on the edges, half of it outside, and the modulo closes the outline.
void DrawNode::drawPolygon(const std::vector<Vec2>& points, const Color4F& fill, float borderWidth,
                           const Color4F& borderColor) {
    if (points.size() < 3) return;
    Color4B c = toBytes(fill);
    if (c.a > 0)
        for (size_t i = 1; i + 1 < points.size(); ++i) addTriangle(points[0], points[i], points[i + 1], c);
    if (borderWidth > 0.0f)
        for (size_t i = 0; i < points.size(); ++i)
            drawSegment(points[i], points[(i + 1) % points.size()], borderWidth * 0.5f, borderColor);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    drawPolygon({origin, {destination.x, origin.y}, destination, {origin.x, destination.y}}, color, 0.0f,
                color);
}

void DrawNode::drawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& color) {
    addTriangle(a, b, c, toBytes(color));
}

void DrawNode::clear() {
    _vertices.clear();
}

void DrawNode::draw(Renderer& renderer, const AffineTransform& transform) {
    if (_vertices.empty() || getDisplayedOpacity() == 0) return;
    float opacity = getDisplayedOpacity() / 255.0f;
    _worldVertices.resize(_vertices.size());
    for (size_t i = 0; i < _vertices.size(); ++i) {
        Vertex v = _vertices[i];
        v.position = transform.apply(v.position);
        // Alpha 200 at displayed opacity 128 becomes 100.
        v.color.a = static_cast<uint8_t>(v.color.a * opacity);
        _worldVertices[i] = v;
    }
    // Each index equals its position, so the list only changes when the vertex count does.
    if (_indices.size() != _vertices.size()) {
        _indices.resize(_vertices.size());
        for (size_t i = 0; i < _indices.size(); ++i) _indices[i] = static_cast<uint16_t>(i);
    }
    TrianglesCommand command;
    command.node = this;
    command.vertices = _worldVertices.data();
    command.vertexCount = _worldVertices.size();
    command.indices = _indices.data();
    command.indexCount = _indices.size();
    command.globalZOrder = getGlobalZOrder();
    renderer.drawTriangles(command);
}

}  // namespace engine
