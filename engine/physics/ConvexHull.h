#pragma once

#include <box2d/b2_math.h>

#include <string>
#include <vector>

namespace engine {

// The convex hull of `points`, counter-clockwise, with points closer than Box2D's linear slop welded and
// collinear points dropped, ready for b2PolygonShape::Set. Returns an empty vector and sets `why` when the
// points do not span a polygon Box2D accepts (fewer than 3 hull points, or a sliver too thin to have a
// reliable area). Any thread.
std::vector<b2Vec2> convexHull(const std::vector<b2Vec2>& points, std::string* why);

}  // namespace engine
