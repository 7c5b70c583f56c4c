#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/scene/RenderCommands.h"

namespace engine {

// Immediate shapes (dots, segments, polygons, rectangles) kept as triangles in node coordinates until
// cleared; drawn in one call, tinted by the node's displayed opacity. Main thread only.
class DrawNode : public Node {
public:
    // An empty draw node with the given default line width (points). Autoreleased.
    static DrawNode* create(float defaultLineWidth = 2.0f);

    // Width of `drawLine` segments.
    void setLineWidth(float width) { _lineWidth = width; }
    float getLineWidth() const { return _lineWidth; }

    // A filled circle.
    void drawDot(const Vec2& center, float radius, const Color4F& color);
    // A segment `radius` points thick on each side, with square ends.
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    // A segment of the default line width.
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color);
    // A convex polygon filled with `fill` and outlined `borderWidth` thick (0: no outline).
    void drawPolygon(const std::vector<Vec2>& points, const Color4F& fill, float borderWidth,
                     const Color4F& borderColor);
    // A filled axis-aligned rectangle between two corners.
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // A filled triangle.
    void drawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& color);
    // Forgets every shape.
    void clear();

    // Triangles drawn so far, three vertices each, in node coordinates (tests read them).
    const std::vector<Vertex>& getVertices() const { return _vertices; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    explicit DrawNode(float lineWidth);

private:
    void addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& color);

    float _lineWidth;
    std::vector<Vertex> _vertices;
    std::vector<Vertex> _worldVertices;
    std::vector<uint16_t> _indices;
};

}  // namespace engine
