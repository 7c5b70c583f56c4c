/*
 * Computes bounding boxes from minimum and maximum edges, and composes and inverts affine
 * transforms as 2x2 matrices with a translation.
 */
#include "engine/base/Math.h"

#include <algorithm>

namespace engine {

Rect Rect::unionWith(const Rect& r) const {
    float minX = std::min(getMinX(), r.getMinX());
    float minY = std::min(getMinY(), r.getMinY());
    float maxX = std::max(getMaxX(), r.getMaxX());
    float maxY = std::max(getMaxY(), r.getMaxY());
    return {minX, minY, maxX - minX, maxY - minY};
}

// The translation of `this` goes through `o` as well: a move by (1, 0) followed by a scale of 2
// gives tx = 2.
AffineTransform AffineTransform::then(const AffineTransform& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
            c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::inverted() const {
    float det = a * d - b * c;
    // A transform that flattens the plane, such as a scale of 0, has no inverse and yields the
    // identity.
    if (det == 0.0f) return identity();
    float inv = 1.0f / det;
    return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
}

Rect AffineTransform::apply(const Rect& r) const {
    // All four corners are needed, since a rotation can make any of them the outermost.
    Vec2 p1 = apply(Vec2{r.getMinX(), r.getMinY()});
    Vec2 p2 = apply(Vec2{r.getMaxX(), r.getMinY()});
    Vec2 p3 = apply(Vec2{r.getMinX(), r.getMaxY()});
    Vec2 p4 = apply(Vec2{r.getMaxX(), r.getMaxY()});
    float minX = std::min({p1.x, p2.x, p3.x, p4.x}), maxX = std::max({p1.x, p2.x, p3.x, p4.x});
    float minY = std::min({p1.y, p2.y, p3.y, p4.y}), maxY = std::max({p1.y, p2.y, p3.y, p4.y});
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace engine
