/*
 * Checks a loaded physics scene against the names, attachments and left-right symmetry expected of
 * a level, and returns one readable line for each problem. The entry point builds a short-lived
 * checker whose passes append to one shared list, so the lines come out in the order the passes
 * run. Early passes look up required items by name, a later one catches near-miss spellings, and
 * the last searches for a mirror partner across x = 0. Fixtures and images are first converted to
 * world coordinates, so the comparison does not depend on how their bodies are placed or turned.
 */
#include "tools/commands/LevelChecker.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>

#include "engine/physics/RubeScene.h"

namespace tool {

namespace {

using engine::RubeScene;
using engine::SceneImage;

// An absolute tolerance shared by positions, radii, angles in radians, material values and image
// scales. It also sets the width of the strip around x = 0 that counts as the axis.
constexpr float kTolerance = 1e-3f;

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// Meant for messages only: three significant digits can make two points look equal although they
// differ by more than the tolerance.
std::string point(b2Vec2 p) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.3g, %.3g)", p.x, p.y);
    return text;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool near(b2Vec2 a, b2Vec2 b) {
    return b2Distance(a, b) <= kTolerance;
}
bool near(float a, float b) {
    return std::fabs(a - b) <= kTolerance;
}

b2Vec2 mirrored(b2Vec2 p) {
    return b2Vec2(-p.x, p.y);
}

// Angles compared modulo a full turn.
bool sameAngle(float a, float b) {
    // The remainder lies between minus and plus half a turn, so angles on either side of the wrap
    // still match: 3.1414 and -3.1414 differ by 6.2828, which leaves about -0.0004.
    float d = std::remainder(a - b, 2.0f * b2_pi);
    return std::fabs(d) <= kTolerance;
}

// A mirrored target may carry any target number; other names must match exactly.
bool namesMirror(const std::string& name, const std::string& other) {
    // Anchor indices form one sequence across both halves without a side letter, so target_0 on
    // the left may be answered by target_3 on the right.
    if (startsWith(name, "target_") && startsWith(other, "target_")) return true;
    return LevelChecker::mirrorName(name) == other;
}

// The fixture's outline in world coordinates (circle: its centre; polygon, edge, chain: its vertices).
struct Outline {
    b2Shape::Type type;
    // Stays 0 for shapes other than circles, so comparing radii has no effect on them.
    float radius = 0.0f;
    std::vector<b2Vec2> points;
};

Outline outlineOf(const b2Fixture* f) {
    Outline o;
    o.type = f->GetType();
    // Shape coordinates are local to the body; b2Mul rotates and then translates them into the
    // world.
    const b2Transform& xf = f->GetBody()->GetTransform();
    switch (o.type) {
        case b2Shape::e_circle: {
            auto* c = static_cast<const b2CircleShape*>(f->GetShape());
            o.radius = c->m_radius;
            o.points.push_back(b2Mul(xf, c->m_p));
            break;
        }
        case b2Shape::e_polygon: {
            auto* p = static_cast<const b2PolygonShape*>(f->GetShape());
            for (int i = 0; i < p->m_count; ++i) o.points.push_back(b2Mul(xf, p->m_vertices[i]));
            break;
        }
        case b2Shape::e_edge: {
            auto* e = static_cast<const b2EdgeShape*>(f->GetShape());
            o.points = {b2Mul(xf, e->m_vertex1), b2Mul(xf, e->m_vertex2)};
            break;
        }
        // Chains are the one Box2D shape type left here, and the cast depends on that.
        default: {
            auto* c = static_cast<const b2ChainShape*>(f->GetShape());
            for (int i = 0; i < c->m_count; ++i) o.points.push_back(b2Mul(xf, c->m_vertices[i]));
            break;
        }
    }
    return o;
}

// Whether `b` is `a` mirrored about x = 0 (vertex order aside: mirroring reverses the winding).
bool mirrorOutline(const Outline& a, const Outline& b) {
    // Equal point counts matter because the search below runs from a to b only and would not
    // notice extra vertices in b.
    if (a.type != b.type || !near(a.radius, b.radius) || a.points.size() != b.points.size()) return false;
    for (const b2Vec2& p : a.points) {
        b2Vec2 m = mirrored(p);
        if (std::none_of(b.points.begin(), b.points.end(), [&](const b2Vec2& q) { return near(m, q); }))
            return false;
    }
    return true;
}

// Racer names: their images show different skins and their main fixtures different collision categories.
bool racerItem(const std::string& name) {
    // The prefix test also covers derived names such as headMagnet and enemyBody, which therefore
    // get the same exemptions in the symmetry pass.
    return name.rfind("head", 0) == 0 || name.rfind("enemy", 0) == 0;
}

bool sameMaterial(const b2Fixture* a, const b2Fixture* b, bool racer) {
    const b2Filter &fa = a->GetFilterData(), &fb = b->GetFilterData();
    // Racers skip the category, mask and group comparison only; sensor flag, density, friction and
    // restitution must still agree.
    bool sameFilter = racer || (fa.categoryBits == fb.categoryBits && fa.maskBits == fb.maskBits &&
                                fa.groupIndex == fb.groupIndex);
    return sameFilter && a->IsSensor() == b->IsSensor() && near(a->GetDensity(), b->GetDensity()) &&
           near(a->GetFriction(), b->GetFriction()) && near(a->GetRestitution(), b->GetRestitution());
}

// An attached image stores its centre in the body's coordinates, while one without a body is
// already placed in the world.
b2Vec2 imageWorldCenter(const SceneImage& image) {
    b2Vec2 c(image.center.x, image.center.y);
    return image.body ? b2Mul(image.body->GetTransform(), c) : c;
}

float imageWorldAngle(const SceneImage& image) {
    return image.angle + (image.body ? image.body->GetAngle() : 0.0f);
}

// An instance serves a single run: the problem list is never cleared, so a second run would repeat
// every line.
class Check {
public:
    explicit Check(const RubeScene& scene) : scene_(scene) {}

    // No pass stops the others, so one defect can yield several lines. With star_0_A present and
    // star_0_B absent, the star pass reports a missing fixture and unequal counts, and the
    // symmetry pass a missing mirror.
    std::vector<std::string> run() {
        racer("head");
        racer("enemy");
        targets();
        stars();
        finish();
        portals();
        catapults();
        for (const char* name : {"finishRing", "finishRingPart", "pedestal_A", "pedestal_B"})
            if (!scene_.findImage(name)) problem("missing: image " + quoted(name));
        misnamed();
        symmetry();
        return problems_;
    }

private:
    void problem(const std::string& text) { problems_.push_back(text); }

    // Returns null only when the fixture is absent. A wrong body or sensor flag is reported, but
    // the fixture is still returned so that the caller can go on. A null body skips the placement
    // check.
    b2Fixture* fixtureOn(const std::string& name, const b2Body* body, bool sensor) {
        b2Fixture* f = scene_.findFixture(name);
        if (!f) {
            problem("missing: fixture " + quoted(name));
            return nullptr;
        }
        if (body && f->GetBody() != body)
            problem("misplaced: fixture " + quoted(name) + " is not on its body");
        if (f->IsSensor() != sensor)
            problem("wrong kind: fixture " + quoted(name) +
                    (sensor ? " must be a sensor" : " must not be a sensor"));
        return f;
    }

    void imageOn(const std::string& name, const b2Body* body) {
        const SceneImage* image = scene_.findImage(name);
        if (!image)
            problem("missing: image " + quoted(name));
        else if (body && image->body != body)
            problem("misplaced: image " + quoted(name) + " is not attached to its body");
    }

    void racer(const std::string& name) {
        b2Body* body = scene_.findBody(name);
        if (!body)
            problem("missing: body " + quoted(name));
        else if (body->GetType() != b2_dynamicBody)
            problem("wrong kind: body " + quoted(name) + " must be dynamic");
        // The body may be null here, already reported; its parts are still looked up so that one
        // run lists everything that is missing.
        fixtureOn(name, body, false);
        fixtureOn(name + "Magnet", body, true);
        for (const std::string& image : {name, name + "Body", name + "Magnet"}) imageOn(image, body);
    }

    void targets() {
        int count = 0;
        // Counting stops at the first gap. With target_0, target_1 and target_3 the count is 2,
        // and the scan below then reports target_3 because 3 >= 2.
        while (b2Body* body = scene_.findBody("target_" + std::to_string(count))) {
            bool hasImage = false;
            // All anchors share the image name "target", so an anchor's image is recognised by the
            // body it is attached to.
            for (const SceneImage* image : scene_.findImages("target")) hasImage |= image->body == body;
            if (!hasImage) problem("missing: image \"target\" on body " + quoted(scene_.nameOf(body)));
            ++count;
        }
        if (count == 0) problem("missing: body \"target_0\" (no rope anchors)");
        // Leading zeros are rejected because the lookup builds its names with to_string and would
        // never ask for "target_01".
        static const std::regex pattern("target_(0|[1-9][0-9]*)");
        for (b2Body* body : scene_.bodies()) {
            const std::string& name = scene_.nameOf(body);
            // The prefix has no underscore, so that a name like "target3" reaches the pattern and
            // is reported.
            if (!startsWith(name, "target")) continue;
            std::smatch m;
            if (!std::regex_match(name, m, pattern))
                problem("misnamed: body " + quoted(name) + " (anchors are \"target_\" + index)");
            else if (std::stoi(m[1]) >= count)
                problem("unreachable: body " + quoted(name) + " is never read: \"target_" +
                        std::to_string(count) + "\" is missing");
        }
        // The reverse check: an image with no body, or on a body that is not an anchor, is
        // reported once per image.
        for (const SceneImage* image : scene_.findImages("target"))
            if (!image->body || !startsWith(scene_.nameOf(image->body), "target_"))
                problem("misplaced: image \"target\" not on an anchor body");
    }

    void stars() {
        int counts[2] = {0, 0};
        const char* sides[2] = {"_A", "_B"};
        for (int side = 0; side < 2; ++side) {
            // Each side is counted on its own up to its first missing index; the count then
            // doubles as the limit for reachable indices below.
            for (;; ++counts[side]) {
                std::string name = "star_" + std::to_string(counts[side]) + sides[side];
                b2Fixture* f = scene_.findFixture(name);
                if (!f) break;
                if (!f->IsSensor()) problem("wrong kind: fixture " + quoted(name) + " must be a sensor");
                const SceneImage* image = scene_.findImage(name);
                if (!image)
                    problem("missing: image " + quoted(name));
                else if (image->body != f->GetBody())
                    problem("misplaced: image " + quoted(name) + " is not on its star's body");
            }
            if (counts[side] == 0) problem(std::string("missing: fixture \"star_0") + sides[side] + "\"");
        }
        if (counts[0] != counts[1])
            problem("asymmetric: " + std::to_string(counts[0]) + " \"_A\" stars but " +
                    std::to_string(counts[1]) + " \"_B\" stars");
        static const std::regex pattern("star_(0|[1-9][0-9]*)_([AB])");
        for (b2Fixture* f : scene_.fixtures()) {
            const std::string& name = scene_.nameOf(f);
            // Anything beginning with "star" has to fit the pattern, so a fixture called "start"
            // is reported too.
            if (!startsWith(name, "star")) continue;
            std::smatch m;
            if (!std::regex_match(name, m, pattern))
                problem("misnamed: fixture " + quoted(name) +
                        " (stars are \"star_\" + index + \"_A\" or \"_B\")");
            else if (std::stoi(m[1]) >= counts[m[2] == "A" ? 0 : 1])
                problem("unreachable: fixture " + quoted(name) + " is never read: a lower index is missing");
        }
        // Catches images left without a star, which the loop above cannot see because it starts
        // from the fixtures.
        for (const SceneImage& image : scene_.images())
            if (startsWith(image.name, "star") && !scene_.findFixture(image.name))
                problem("misnamed: image " + quoted(image.name) + " has no star fixture of its name");
    }

    void finish() {
        // Neither sensor is tied to a particular body, hence the null.
        b2Fixture* finish = fixtureOn("finish", nullptr, true);
        b2Fixture* score = fixtureOn("score", nullptr, true);
        // TestPoint expects world coordinates, which the outline supplies. One point is tested:
        // the centre of a circle, or the first vertex of another shape.
        if (finish && score && !finish->TestPoint(outlineOf(score).points.front()))
            problem("misplaced: the \"score\" sensor lies outside the \"finish\" sensor");
        bool gate = false;
        for (b2Fixture* f : scene_.fixtures()) gate |= startsWith(scene_.nameOf(f), "gate");
        if (!gate) problem("missing: a fixture named \"gate...\" (the finish ring's funnel)");
    }

    // Which half an item is on: -1 left (the hero's), +1 right, 0 on the axis.
    static int sideOf(b2Vec2 p) { return p.x < -kTolerance ? -1 : p.x > kTolerance ? 1 : 0; }

    void portals() {
        // Indexed by sideOf + 1: left, axis, right. Pairs on the axis are counted but satisfy
        // neither side.
        int pairs[3] = {0, 0, 0};
        for (b2Fixture* f : scene_.fixtures()) {
            const std::string& name = scene_.nameOf(f);
            if (!startsWith(name, "portal")) continue;
            if (!f->IsSensor()) problem("wrong kind: fixture " + quoted(name) + " must be a sensor");
            char last = name.back();
            if (last != 'A' && last != 'B') {
                problem("misnamed: fixture " + quoted(name) + " (a portal's entry ends in A, its exit in B)");
                continue;
            }
            // Only the last letter is swapped, so "portal1A" looks for "portal1B". A pair is
            // counted at its entry alone, so that it does not count twice, and its side is that of
            // the entry's body.
            std::string partner = name.substr(0, name.size() - 1) + (last == 'A' ? "B" : "A");
            if (!scene_.findFixture(partner))
                problem("missing: fixture " + quoted(partner) + ", the " + (last == 'A' ? "exit" : "entry") +
                        " of portal " + quoted(name));
            else if (last == 'A')
                ++pairs[sideOf(f->GetBody()->GetPosition()) + 1];
        }
        if (pairs[0] == 0) problem("missing: a portal pair on the hero's side (x < 0)");
        if (pairs[2] == 0) problem("missing: a portal pair on the enemy's side (x > 0)");
    }

    void catapults() {
        int pads[3] = {0, 0, 0};
        // The side comes from the fixture's own outline rather than its body's position, so one
        // body can carry pads for both halves.
        for (b2Fixture* f : scene_.fixtures())
            if (startsWith(scene_.nameOf(f), "catapult")) ++pads[sideOf(outlineOf(f).points.front()) + 1];
        if (pads[0] == 0) problem("missing: a \"catapult...\" fixture on the hero's side (x < 0)");
        if (pads[2] == 0) problem("missing: a \"catapult...\" fixture on the enemy's side (x > 0)");
    }

    // Names that differ from a convention only in letter case (or a lower-case side letter).
    void misnamed() {
        static const char* const kExact[] = {
            "head",  "headMagnet", "headBody",       "enemy",  "enemyMagnet", "enemyBody", "finish",
            "score", "finishRing", "finishRingPart", "target", "pedestal_A",  "pedestal_B"};
        static const char* const kPrefixes[] = {"portal", "gate", "catapult", "star", "target"};
        auto lower = [](std::string s) {
            // The cast is needed because tolower is undefined for negative char values other than
            // EOF.
            for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        std::set<std::string> seen;
        auto test = [&](const char* kind, const std::string& name) {
            // The key joins kind and name, so many fixtures of one name give one line, while a
            // body and an image of the same name are tested separately.
            if (name.empty() || !seen.insert(std::string(kind) + name).second) return;
            std::string l = lower(name);
            // Exact names go first and each hit returns, so "Target" gets the precise suggestion
            // and not a second line from the prefix list.
            for (const char* exact : kExact)
                if (l == lower(exact) && name != exact) {
                    problem(std::string("misnamed: ") + kind + " " + quoted(name) + " (did you mean " +
                            quoted(exact) + "?)");
                    return;
                }
            for (const char* prefix : kPrefixes)
                if (startsWith(l, prefix) && !startsWith(name, prefix)) {
                    problem(std::string("misnamed: ") + kind + " " + quoted(name) + " (names begin with " +
                            quoted(prefix) + ")");
                    return;
                }
            // Reached only by names whose prefix is spelled correctly, such as "star_0_a".
            if (startsWith(name, "star_") && (name.back() == 'a' || name.back() == 'b'))
                problem(std::string("misnamed: ") + kind + " " + quoted(name) +
                        " (sides are \"_A\" and \"_B\")");
        };
        for (b2Body* b : scene_.bodies()) test("body", scene_.nameOf(b));
        for (b2Fixture* f : scene_.fixtures()) test("fixture", scene_.nameOf(f));
        for (const SceneImage& i : scene_.images()) test("image", i.name);
    }

    void symmetry() {
        // The search includes the body itself, so an item on the axis can be its own partner: at x
        // = 0 with angle 0 and a name that mirrors to itself, it passes. Off the axis, two bodies
        // that fail to match are each reported. Angles are negated because mirroring reverses the
        // sense of rotation.
        for (b2Body* body : scene_.bodies()) {
            const std::string& name = scene_.nameOf(body);
            b2Vec2 want = mirrored(body->GetPosition());
            bool found = std::any_of(scene_.bodies().begin(), scene_.bodies().end(), [&](b2Body* other) {
                return other->GetType() == body->GetType() && near(other->GetPosition(), want) &&
                       sameAngle(other->GetAngle(), -body->GetAngle()) &&
                       namesMirror(name, scene_.nameOf(other));
            });
            if (!found)
                problem("asymmetric: body " + quoted(name) + " at " + point(body->GetPosition()) +
                        " has no mirror " +
                        quoted(startsWith(name, "target_") ? "target_*" : LevelChecker::mirrorName(name)) +
                        " at " + point(want));
        }
        // Computed once because every fixture may be compared with every other. Entry i belongs to
        // fixture i, so both lists must keep the same order.
        std::vector<Outline> outlines;
        for (b2Fixture* f : scene_.fixtures()) outlines.push_back(outlineOf(f));
        const auto& fixtures = scene_.fixtures();
        for (size_t i = 0; i < fixtures.size(); ++i) {
            const std::string& name = scene_.nameOf(fixtures[i]);
            bool found = false;
            for (size_t j = 0; j < fixtures.size() && !found; ++j)
                found = namesMirror(name, scene_.nameOf(fixtures[j])) &&
                        mirrorOutline(outlines[i], outlines[j]) &&
                        sameMaterial(fixtures[i], fixtures[j], racerItem(name));
            if (!found)
                problem("asymmetric: fixture " + quoted(name) + " at " + point(outlines[i].points.front()) +
                        " has no mirror " + quoted(LevelChecker::mirrorName(name)) +
                        " of the same shape and material");
        }
        // Images are compared by world centre, angle, scale and render order, and also by file
        // unless the name belongs to a racer.
        for (const SceneImage& image : scene_.images()) {
            b2Vec2 want = mirrored(imageWorldCenter(image));
            float angle = -imageWorldAngle(image);
            bool found =
                std::any_of(scene_.images().begin(), scene_.images().end(), [&](const SceneImage& other) {
                    return namesMirror(image.name, other.name) && near(imageWorldCenter(other), want) &&
                           sameAngle(imageWorldAngle(other), angle) && near(other.scale, image.scale) &&
                           other.renderOrder == image.renderOrder &&
                           (racerItem(image.name) || other.file == image.file);
                });
            if (!found)
                problem("asymmetric: image " + quoted(image.name) + " (" + image.file + ") at " +
                        point(imageWorldCenter(image)) + " has no mirror at " + point(want));
        }
    }

    // Held by reference, so the scene must outlive the checker.
    const RubeScene& scene_;
    std::vector<std::string> problems_;
};

}  // namespace

// The first rule that fits decides and later ones are not applied: "headMagnet" becomes
// "enemyMagnet", "star_0_A" becomes "star_0_B", and "head_A" becomes "enemy_A" with its suffix
// kept. A name that fits no rule is returned unchanged and must therefore mirror to its own name.
std::string LevelChecker::mirrorName(const std::string& name) {
    if (startsWith(name, "head")) return "enemy" + name.substr(4);
    if (startsWith(name, "enemy")) return "head" + name.substr(5);
    // Matches capitalised words anywhere in the name and replaces the first occurrence, so
    // "gateHeroTop" becomes "gateEnemyTop".
    for (auto [from, to] : {std::pair<const char*, const char*>{"Hero", "Enemy"}, {"Enemy", "Hero"}}) {
        size_t at = name.find(from);
        if (at != std::string::npos)
            return name.substr(0, at) + to + name.substr(at + std::string(from).size());
    }
    // The size test must come first: for a shorter name the subtraction would wrap around and
    // compare would throw.
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "_A") == 0)
        return name.substr(0, name.size() - 2) + "_B";
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "_B") == 0)
        return name.substr(0, name.size() - 2) + "_A";
    return name;
}

std::vector<std::string> LevelChecker::check(const engine::RubeScene& scene) {
    return Check(scene).run();
}

}  // namespace tool
