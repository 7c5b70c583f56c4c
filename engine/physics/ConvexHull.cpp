#include "engine/physics/ConvexHull.h"

#include <box2d/b2_common.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
struct Point {
    double x, y;
};

double cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}
}  // namespace

std::vector<b2Vec2> convexHull(const std::vector<b2Vec2>& input, std::string* why) {
    // Weld with twice Box2D's own tolerance so its welding never merges what we keep.
    const double weld = b2_linearSlop;
    std::vector<Point> points;
    for (const b2Vec2& v : input) {
        bool near = std::any_of(points.begin(), points.end(), [&](const Point& p) {
            double dx = p.x - v.x, dy = p.y - v.y;
            return dx * dx + dy * dy <= weld * weld;
        });
        if (!near) points.push_back({v.x, v.y});
    }
    if (points.size() < 3) {
        if (why) *why = "fewer than 3 distinct vertices";
        return {};
    }
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Andrew's monotone chain; a non-positive turn drops the middle point, so collinear points go too.
    std::vector<Point> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    if (hull.size() < 3) {
        if (why) *why = "all vertices are collinear";
        return {};
    }
    double area = 0.0, minX = hull[0].x, maxX = minX, minY = hull[0].y, maxY = minY;
    for (size_t i = 1; i + 1 < hull.size(); ++i) area += 0.5 * cross(hull[0], hull[i], hull[i + 1]);
    for (const Point& p : hull) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Box2D computes the area in single precision and asserts on a tiny one; demand a margin relative to
    // the polygon's size so rounding can never take it below Box2D's limit.
    double extent = std::max(maxX - minX, maxY - minY);
    if (area <= 1e-6 || area <= 1e-4 * extent * extent) {
        if (why) *why = "polygon too thin (no usable area)";
        return {};
    }
    std::vector<b2Vec2> result;
    result.reserve(hull.size());
    for (const Point& p : hull) result.emplace_back(float(p.x), float(p.y));
    return result;
}

}  // namespace engine
