/*
 * Turns a rectangle into two untextured triangles and queues them through the backend's own
 * drawTriangles(). The vertices live on the stack, so a backend must copy what it needs before
 * that call returns.
 */
#include "engine/scene/Renderer.h"

namespace engine {

void Renderer::drawSolidRect(const Node* node, const AffineTransform& transform, const Rect& rect,
                             const Color4B& color, ProgramState* programState, float globalZOrder) {
    // Triangles 0-1-2 and 2-1-3 share the diagonal from (max x, min y) to (min x, max y).
    static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    const Vec2 corners[4] = {{rect.getMinX(), rect.getMinY()},
                             {rect.getMaxX(), rect.getMinY()},
                             {rect.getMinX(), rect.getMaxY()},
                             {rect.getMaxX(), rect.getMaxY()}};
    Vertex vertices[4];
    for (int i = 0; i < 4; ++i) vertices[i] = Vertex{transform.apply(corners[i]), color, {}};
    TrianglesCommand command;
    command.node = node;
    command.vertices = vertices;
    command.vertexCount = 4;
    command.indices = kIndices;
    command.indexCount = 6;
    command.programState = programState;
    command.globalZOrder = globalZOrder;
    drawTriangles(command);
}

}  // namespace engine
