/*
 * Turns the JSON text of a scene into a SceneDescription, checking it so the builder can use the
 * values directly. Problems fall into two classes: a wrongly typed or out-of-range value fails the
 * whole scene, while an item that is well formed but unusable is left out or mended with a
 * warning. Reader carries both, along with a stack of labels that tells where in the scene a
 * message belongs. After the first failure its getters return fallbacks, so the read functions can
 * fetch a run of fields and test failed() once. Bodies are read before joints and images, whose
 * body indices are checked against them.
 */
#include "engine/physics/SceneParser.h"

#include <box2d/b2_common.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/io/JsonDepth.h"
#include "engine/physics/ConvexHull.h"
#include "engine/physics/HexFloat.h"

namespace engine {

namespace {

using rapidjson::Value;

// Walks one parsed document; the first failure wins and every later read returns defaults.
class Reader {
public:
    // Keeps a reference to the description, since warnings go straight into its list; `out` must
    // outlive the reader.
    Reader(SceneDescription& out) : out_(out) {}

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // Prefixes the current labels, as in "body 3: fixture 0: density: expected a number". Later
    // failures are usually consequences of the first and are dropped. An empty error text means
    // success.
    void fail(const std::string& message) {
        if (error_.empty()) error_ = where() + message;
    }
    void warn(const std::string& message) { out_.warnings.push_back(where() + message); }

    // Labels the item being read ("body 3", "fixture 0") for messages; undone by `leave`.
    void enter(std::string label) { path_.push_back(std::move(label)); }
    // Must pair with an earlier enter(); Scope below takes care of that on early returns too.
    void leave() { path_.pop_back(); }

    // Null when the key is absent, which the getters treat as "use the fallback" and not as an
    // error. `object` has to be a JSON object, so callers check that first.
    const Value* member(const Value& object, const char* key) {
        auto it = object.FindMember(key);
        return it == object.MemberEnd() ? nullptr : &it->value;
    }

    // Accepts a JSON number or a string holding the float's bits in hex. On failure `out` is left
    // as it was, which is how getFloat hands back its fallback.
    bool toFloat(const Value& v, const char* key, float& out) {
        double d;
        if (v.IsNumber()) {
            d = v.GetDouble();
        } else if (v.IsString()) {
            auto decoded = decodeHexFloat(std::string_view(v.GetString(), v.GetStringLength()));
            if (!decoded) {
                fail(std::string(key) + ": \"" + clip(v.GetString()) + "\" is not an 8-digit hex float");
                return false;
            }
            d = *decoded;
        } else {
            fail(std::string(key) + ": expected a number");
            return false;
        }
        // Checked after narrowing, because a valid double such as 1e39 becomes infinity as a
        // float.
        float f = float(d);
        if (!std::isfinite(f)) {
            fail(std::string(key) + ": not a finite single-precision number");
            return false;
        }
        out = f;
        return true;
    }

    float getFloat(const Value& object, const char* key, float fallback) {
        const Value* v = member(object, key);
        float f = fallback;
        if (v && !failed()) toFloat(*v, key, f);
        return f;
    }

    bool toVec(const Value& v, const char* key, b2Vec2& out) {
        if (v.IsNumber()) {  // the format writes the zero vector as a bare 0
            out.SetZero();
            return true;
        }
        if (!v.IsObject()) {
            fail(std::string(key) + ": expected a vector");
            return false;
        }
        // A missing component counts as 0, so {"x": 2} reads as (2, 0).
        out.x = getFloat(v, "x", 0.0f);
        out.y = getFloat(v, "y", 0.0f);
        return !failed();
    }

    b2Vec2 getVec(const Value& object, const char* key, b2Vec2 fallback = b2Vec2(0.0f, 0.0f)) {
        const Value* v = member(object, key);
        b2Vec2 result = fallback;
        if (v && !failed()) toVec(*v, key, result);
        return result;
    }

    // A position or vertex: also bounded, so Box2D's broad phase never sees absurd extents.
    b2Vec2 getPoint(const Value& object, const char* key) {
        b2Vec2 p = getVec(object, key);
        checkCoordinate(p.x, key);
        checkCoordinate(p.y, key);
        return p;
    }

    // Limits the magnitude, so both signs are covered. Radii go through it as well; joint anchors
    // and velocities, read with getVec, do not.
    void checkCoordinate(float value, const char* key) {
        if (std::fabs(value) > SceneParser::kMaxCoordinate)
            fail(std::string(key) + ": coordinate out of range");
    }

    bool getBool(const Value& object, const char* key, bool fallback) {
        const Value* v = member(object, key);
        if (!v || failed()) return fallback;
        if (v->IsBool()) return v->GetBool();
        // Numbers work as flags too: 0 is false and anything else is true.
        if (v->IsNumber()) return v->GetDouble() != 0.0;
        fail(std::string(key) + ": expected true or false");
        return fallback;
    }

    // Reads an integer within [low, high] and tells two errors apart: 8.5 is not an integer,
    // whereas 70000 for a 16-bit field is out of range. `out` changes on success alone.
    bool toInt(const Value& v, const char* key, long long low, long long high, long long& out) {
        long long n = 0;
        bool integral = v.IsInt64();
        if (integral) {
            n = v.GetInt64();
        } else if (v.IsDouble()) {  // 8.0 is accepted as 8
            double d = v.GetDouble();
            // The bound lies just below 2^63 (about 9.22e18), so the cast to long long on the next
            // line cannot overflow.
            integral = d == std::floor(d) && std::fabs(d) < 9.0e18;
            n = integral ? (long long)d : 0;
        }
        // Whole numbers above the signed 64-bit range arrive as Uint64 and not as Int64. They pass
        // this test so that the next one reports them as out of range, which is the more accurate
        // message.
        if (!integral && !v.IsUint64()) {
            fail(std::string(key) + ": expected an integer");
            return false;
        }
        if (!integral || n < low || n > high) {
            fail(std::string(key) + ": value out of range");
            return false;
        }
        out = n;
        return true;
    }

    // The fallback is returned as given, without a range check, so it may lie outside [low, high].
    long long getInt(const Value& object, const char* key, long long fallback, long long low,
                     long long high) {
        const Value* v = member(object, key);
        long long result = fallback;
        if (v && !failed()) toInt(*v, key, low, high, result);
        return result;
    }

    std::string getString(const Value& object, const char* key) {
        const Value* v = member(object, key);
        if (!v || failed()) return {};
        if (!v->IsString()) {
            fail(std::string(key) + ": expected a string");
            return {};
        }
        // Built with the stored length, so a string containing a zero character is kept whole.
        return std::string(v->GetString(), v->GetStringLength());
    }

    // {"x": [...], "y": [...]}: point i is (x[i], y[i]).
    std::vector<b2Vec2> getPoints(const Value& object, const char* key) {
        std::vector<b2Vec2> points;
        const Value* v = member(object, key);
        if (!v || failed()) return points;
        const Value* xs = v->IsObject() ? member(*v, "x") : nullptr;
        const Value* ys = v->IsObject() ? member(*v, "y") : nullptr;
        if (!xs || !ys || !xs->IsArray() || !ys->IsArray()) {
            fail(std::string(key) + ": expected {\"x\": [...], \"y\": [...]}");
            return points;
        }
        // The two arrays are paired by position, so a difference in length would leave some
        // coordinate without a partner.
        if (xs->Size() != ys->Size()) {
            fail(std::string(key) + ": x and y hold different numbers of values");
            return points;
        }
        // The count runs over the whole scene, image corners included, and is tested before the
        // points are allocated. Many small shapes therefore reach the limit just as one large
        // shape does.
        vertexBudget_ += xs->Size();
        if (vertexBudget_ > SceneParser::kMaxVertices) {
            fail("more than " + std::to_string(SceneParser::kMaxVertices) + " vertices in the scene");
            return points;
        }
        points.resize(xs->Size());
        // Stops at the first bad value; the points after it are not filled in, so callers must
        // test failed() before using the list.
        for (rapidjson::SizeType i = 0; i < xs->Size() && !failed(); ++i) {
            toFloat((*xs)[i], key, points[i].x);
            toFloat((*ys)[i], key, points[i].y);
            checkCoordinate(points[i].x, key);
            checkCoordinate(points[i].y, key);
        }
        return points;
    }

    // An array member, or null when absent; a present non-array fails.
    const Value* getArray(const Value& object, const char* key) {
        const Value* v = member(object, key);
        if (!v || failed()) return nullptr;
        if (!v->IsArray()) {
            fail(std::string(key) + ": expected an array");
            return nullptr;
        }
        return v;
    }

    // Returns the value itself when it is an object, so a caller can test and use it in one
    // expression.
    const Value* expectObject(const Value& v) {
        if (v.IsObject()) return &v;
        fail("expected an object");
        return nullptr;
    }

    // Defined further down because it needs Scope and label, which in turn need the complete
    // Reader.
    void readProperties(const Value& object, CustomProperties& out);

private:
    std::string where() const {
        std::string text;
        for (const std::string& p : path_) text += p + ": ";
        return text;
    }
    // Keeps a long string from the scene from swamping the error line.
    static std::string clip(const char* s) {
        std::string text(s);
        return text.size() > 24 ? text.substr(0, 24) + "..." : text;
    }

    SceneDescription& out_;
    std::vector<std::string> path_;
    std::string error_;
    size_t vertexBudget_ = 0;
};

// Holds a label on the reader's path for one C++ scope. The destructor removes it on every way
// out, so an early return cannot leave a stale label in later messages.
struct Scope {
    Scope(Reader& r, std::string label) : reader(r) { reader.enter(std::move(label)); }
    ~Scope() { reader.leave(); }
    Reader& reader;
};

// Gives for example: body 3 "crate". The number is the position in the file, and names over 40
// bytes are cut.
std::string label(const char* kind, size_t index, const std::string& name) {
    std::string text = std::string(kind) + " " + std::to_string(index);
    if (!name.empty()) text += " \"" + (name.size() > 40 ? name.substr(0, 40) + "..." : name) + "\"";
    return text;
}

// Looks up a name for a label without reporting anything: a non-object or a non-string name gives
// an empty string. It runs before the item has been checked, and the proper check follows with the
// label in place.
std::string nameOf(const Value& v) {
    if (!v.IsObject()) return {};
    auto it = v.FindMember("name");
    return it != v.MemberEnd() && it->value.IsString() ? it->value.GetString() : std::string();
}

// Reads the "customProperties" list of any item. The key that holds the value also names its type;
// keys are tried in the order below and the first one present wins. An entry with none of them is
// passed over silently.
void Reader::readProperties(const Value& object, CustomProperties& out) {
    const Value* list = getArray(object, "customProperties");
    if (!list) return;
    for (rapidjson::SizeType i = 0; i < list->Size() && !failed(); ++i) {
        Scope scope(*this, label("property", i, nameOf((*list)[i])));
        const Value* p = expectObject((*list)[i]);
        if (!p) return;
        std::string name = getString(*p, "name");
        if (const Value* v = member(*p, "int")) {
            long long n = 0;
            // The range is that of int, so the cast below loses nothing.
            if (toInt(*v, "int", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), n))
                out.setInt(name, int(n));
        } else if (const Value* v = member(*p, "float")) {
            float f = 0.0f;
            if (toFloat(*v, "float", f)) out.setFloat(name, f);
        } else if (member(*p, "string")) {
            std::string s = getString(*p, "string");
            if (!failed()) out.setString(name, s);
        } else if (member(*p, "bool")) {
            bool b = getBool(*p, "bool", false);
            if (!failed()) out.setBool(name, b);
        } else if (const Value* v = member(*p, "vec2")) {
            b2Vec2 vec;
            if (toVec(*v, "vec2", vec)) out.setVec2(name, Vec2(vec.x, vec.y));
        } else if (const Value* v = member(*p, "color")) {
            if (!v->IsArray()) {
                fail("color: expected an array of 4 integers");
            } else if (v->Size() >= 4) {  // shorter colours are ignored, as the editor's own loader does
                long long c[4] = {};
                // Components outside 0 to 255 fail instead of wrapping; elements after the fourth
                // are not read.
                for (rapidjson::SizeType k = 0; k < 4 && !failed(); ++k)
                    toInt((*v)[k], "color", 0, 255, c[k]);
                if (!failed())
                    out.setColor(name, Color4B(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])));
            }
        }
    }
}

// Leaves consecutive points closer than `gap` out; returns how many were dropped.
size_t weldConsecutive(std::vector<b2Vec2>& points, float gap) {
    // Each point is compared with the last one kept, not with its neighbour in the input. With a
    // gap of 0.01, x values 0, 0.006, 0.012 keep 0 and 0.012; comparing neighbours would have
    // dropped both later points.
    std::vector<b2Vec2> kept;
    for (const b2Vec2& p : points)
        if (kept.empty() || b2DistanceSquared(kept.back(), p) > gap * gap) kept.push_back(p);
    size_t dropped = points.size() - kept.size();
    points.swap(kept);
    return dropped;
}

// Box2D asserts on chain links no longer than its linear slop; keep a margin above it.
constexpr float kMinLink = 2.0f * b2_linearSlop;

// Returns false (with a warning) when the fixture's shape cannot be built; the fixture is then left out.
bool readShape(Reader& r, const Value& f, ShapeDescription& shape) {
    using Kind = ShapeDescription::Kind;
    // Shape keys are tried in a fixed order (circle, edge, loop, chain, polygon) and the first one
    // present decides. A false result means either a warning was given or the reader has failed,
    // so the caller tests both.
    if (const Value* c = r.member(f, "circle")) {
        Scope scope(r, "circle");
        if (!r.expectObject(*c)) return false;
        shape.kind = Kind::Circle;
        shape.center = r.getPoint(*c, "center");
        shape.radius = r.getFloat(*c, "radius", 0.0f);
        r.checkCoordinate(shape.radius, "radius");
        if (r.failed()) return false;
        if (!(shape.radius > 0.0f)) {
            r.warn("radius is not positive; fixture left out");
            return false;
        }
        return true;
    }
    if (const Value* e = r.member(f, "edge")) {
        Scope scope(r, "edge");
        if (!r.expectObject(*e)) return false;
        shape.kind = Kind::Edge;
        shape.vertices = {r.getPoint(*e, "vertex1"), r.getPoint(*e, "vertex2")};
        shape.hasPrevVertex = r.getBool(*e, "hasVertex0", false);
        shape.hasNextVertex = r.getBool(*e, "hasVertex3", false);
        // Read whether or not the flags are set; a missing ghost vertex is (0, 0) and has no
        // effect while its flag is false.
        shape.prevVertex = r.getPoint(*e, "vertex0");
        shape.nextVertex = r.getPoint(*e, "vertex3");
        if (r.failed()) return false;
        // Lengths are compared squared, so no square root is needed.
        if (b2DistanceSquared(shape.vertices[0], shape.vertices[1]) <= kMinLink * kMinLink) {
            r.warn("edge too short; fixture left out");
            return false;
        }
        return true;
    }
    bool loop = r.member(f, "loop") != nullptr;
    const Value* chain = loop ? r.member(f, "loop") : r.member(f, "chain");
    if (chain) {
        Scope scope(r, loop ? "loop" : "chain");
        if (!r.expectObject(*chain)) return false;
        shape.kind = loop ? Kind::Loop : Kind::Chain;
        shape.vertices = r.getPoints(*chain, "vertices");
        if (!loop) {
            shape.hasPrevVertex = r.getBool(*chain, "hasPrevVertex", false);
            shape.hasNextVertex = r.getBool(*chain, "hasNextVertex", false);
            shape.prevVertex = r.getPoint(*chain, "prevVertex");
            shape.nextVertex = r.getPoint(*chain, "nextVertex");
        }
        if (r.failed()) return false;
        // The original count, kept to notice afterwards whether either of the next two steps
        // removed a point.
        size_t given = shape.vertices.size();
        weldConsecutive(shape.vertices, kMinLink);
        // weldConsecutive does not compare the last point with the first. A square given as (0,0),
        // (1,0), (1,1), (0,1), (0,0) loses its final point here, since the loop closes itself.
        if (loop && shape.vertices.size() > 1 &&
            b2DistanceSquared(shape.vertices.front(), shape.vertices.back()) <= kMinLink * kMinLink)
            shape.vertices.pop_back();
        // Tested after merging: three points of which two coincide are enough for a chain but not
        // for a loop.
        size_t least = loop ? 3 : 2;
        if (shape.vertices.size() < least) {
            r.warn("fewer than " + std::to_string(least) + " distinct vertices; fixture left out");
            return false;
        }
        if (shape.vertices.size() < given) r.warn("repeated vertices merged");
        return true;
    }
    if (const Value* p = r.member(f, "polygon")) {
        Scope scope(r, "polygon");
        if (!r.expectObject(*p)) return false;
        std::vector<b2Vec2> points = r.getPoints(*p, "vertices");
        if (r.failed()) return false;
        // Both ghost flags stay false on this path, so the builder makes the edge two-sided.
        if (points.size() == 2) {  // what the editor's own loader does with a two-point polygon
            shape.kind = Kind::Edge;
            shape.vertices = points;
            if (b2DistanceSquared(points[0], points[1]) <= kMinLink * kMinLink) {
                r.warn("edge too short; fixture left out");
                return false;
            }
            return true;
        }
        if (points.size() < 3 || points.size() > size_t(b2_maxPolygonVertices)) {
            r.warn(std::to_string(points.size()) + " vertices (3 to " +
                   std::to_string(b2_maxPolygonVertices) + " are allowed); fixture left out");
            return false;
        }
        std::string why;
        shape.kind = Kind::Polygon;
        // An empty result means that no usable polygon came out, with the reason in `why`.
        shape.vertices = convexHull(points, &why);
        if (shape.vertices.empty()) {
            r.warn(why + "; fixture left out");
            return false;
        }
        return true;
    }
    r.warn("no circle, edge, loop, chain or polygon; fixture left out");
    return false;
}

// Reads one fixture and appends it to the body if it is usable. A fixture left out shifts the
// later ones down in body.fixtures, while messages go on using positions in the file.
void readFixture(Reader& r, const Value& f, BodyDescription& body) {
    FixtureDescription fixture;
    fixture.name = r.getString(f, "name");
    fixture.density = r.getFloat(f, "density", 0.0f);
    fixture.friction = r.getFloat(f, "friction", 0.0f);
    fixture.restitution = r.getFloat(f, "restitution", 0.0f);
    fixture.sensor = r.getBool(f, "sensor", false);
    // Filter fields are 16 bits; accept both their signed and unsigned spellings.
    fixture.categoryBits = uint16_t(r.getInt(f, "filter-categoryBits", 1, -32768, 65535));
    fixture.maskBits = uint16_t(r.getInt(f, "filter-maskBits", 65535, -32768, 65535));
    // The two casts keep the low 16 bits and then read them as signed, so 65528 and -8 both give
    // -8.
    fixture.groupIndex = int16_t(uint16_t(r.getInt(f, "filter-groupIndex", 0, -32768, 65535)));
    r.readProperties(f, fixture.properties);
    // Leaves before the checks below, which would otherwise judge fallback values and add
    // pointless warnings.
    if (r.failed()) return;
    if (fixture.density < 0.0f) {
        r.warn("negative density; fixture left out");
        return;
    }
    if (readShape(r, f, fixture.shape) && !r.failed()) body.fixtures.push_back(std::move(fixture));
}

// Reads one body with its fixtures. `fixtureCount` is shared by all bodies of the scene, so the
// limit applies to their total.
void readBody(Reader& r, const Value& b, SceneDescription& scene, size_t& fixtureCount) {
    BodyDescription body;
    body.name = r.getString(b, "name");
    body.type = int(r.getInt(b, "type", 0, 0, 2));
    // Bounded as a position, while the velocity below just has to be finite.
    body.position = r.getPoint(b, "position");
    body.angle = r.getFloat(b, "angle", 0.0f);
    body.linearVelocity = r.getVec(b, "linearVelocity");
    body.angularVelocity = r.getFloat(b, "angularVelocity", 0.0f);
    body.linearDamping = r.getFloat(b, "linearDamping", 0.0f);
    body.angularDamping = r.getFloat(b, "angularDamping", 0.0f);
    body.gravityScale = r.getFloat(b, "gravityScale", 1.0f);
    body.bullet = r.getBool(b, "bullet", false);
    body.allowSleep = r.getBool(b, "allowSleep", true);
    body.awake = r.getBool(b, "awake", false);
    body.active = r.getBool(b, "active", true);
    body.fixedRotation = r.getBool(b, "fixedRotation", false);
    body.mass = r.getFloat(b, "massData-mass", 0.0f);
    body.massCenter = r.getPoint(b, "massData-center");
    body.massI = r.getFloat(b, "massData-I", 0.0f);
    r.readProperties(b, body.properties);
    if (r.failed()) return;
    if (body.linearDamping < 0.0f || body.angularDamping < 0.0f) {
        r.warn("negative damping taken as 0");
        body.linearDamping = std::fmax(body.linearDamping, 0.0f);
        body.angularDamping = std::fmax(body.angularDamping, 0.0f);
    }
    if (const Value* fixtures = r.getArray(b, "fixture")) {
        // Counts fixtures as listed, including those that later turn out unusable, and before any
        // of them is read.
        fixtureCount += fixtures->Size();
        if (fixtureCount > SceneParser::kMaxFixtures) {
            r.fail("more than " + std::to_string(SceneParser::kMaxFixtures) + " fixtures in the scene");
            return;
        }
        for (rapidjson::SizeType i = 0; i < fixtures->Size() && !r.failed(); ++i) {
            Scope scope(r, label("fixture", i, nameOf((*fixtures)[i])));
            if (const Value* f = r.expectObject((*fixtures)[i])) readFixture(r, *f, body);
        }
    }
    // A body is kept even when all its fixtures were left out. Joints and images refer to bodies
    // by position, and a gap would shift those references.
    scene.bodies.push_back(std::move(body));
}

// Apart from "gear", which build() handles itself, these must match the branches of createJoint in
// the builder.
bool knownJointType(const std::string& type) {
    static const char* const kTypes[] = {"revolute", "prismatic", "distance", "wheel", "rope", "motor",
                                         "weld",     "friction",  "pulley",   "mouse", "gear"};
    for (const char* t : kTypes)
        if (type == t) return true;
    return false;
}

// Reads the fields of all kinds regardless of the type, so a badly typed value fails the scene
// even in a field this kind ignores.
void readJoint(Reader& r, const Value& j, SceneDescription& scene) {
    JointDescription joint;
    joint.type = r.getString(j, "type");
    joint.name = r.getString(j, "name");
    long long bodyLimit = std::numeric_limits<int>::max();
    // The full int range is accepted here so that a bad index costs this one joint, through the
    // check further down, and not the whole scene.
    joint.bodyA = int(r.getInt(j, "bodyA", 0, std::numeric_limits<int>::min(), bodyLimit));
    joint.bodyB = int(r.getInt(j, "bodyB", 0, std::numeric_limits<int>::min(), bodyLimit));
    joint.collideConnected = r.getBool(j, "collideConnected", false);
    joint.anchorA = r.getVec(j, "anchorA");
    joint.anchorB = r.getVec(j, "anchorB");
    // The older key localAxis1 is a fallback, used when localAxisA is absent.
    joint.localAxisA = r.member(j, "localAxisA") ? r.getVec(j, "localAxisA") : r.getVec(j, "localAxis1");
    joint.groundAnchorA = r.getVec(j, "groundAnchorA");
    joint.groundAnchorB = r.getVec(j, "groundAnchorB");
    joint.target = r.getPoint(j, "target");
    // Exports before editor 1.7 kept the motor joint's offset in anchorA.
    joint.linearOffset = r.member(j, "linearOffset") ? r.getVec(j, "linearOffset") : joint.anchorA;
    joint.refAngle = r.getFloat(j, "refAngle", 0.0f);
    joint.enableLimit = r.getBool(j, "enableLimit", false);
    joint.lowerLimit = r.getFloat(j, "lowerLimit", 0.0f);
    joint.upperLimit = r.getFloat(j, "upperLimit", 0.0f);
    joint.enableMotor = r.getBool(j, "enableMotor", false);
    joint.motorSpeed = r.getFloat(j, "motorSpeed", 0.0f);
    joint.maxMotorTorque = r.getFloat(j, "maxMotorTorque", 0.0f);
    joint.maxMotorForce = r.getFloat(j, "maxMotorForce", 0.0f);
    joint.length = r.getFloat(j, "length", 0.0f);
    joint.frequency = r.getFloat(j, "frequency", 0.0f);
    joint.dampingRatio = r.getFloat(j, "dampingRatio", 0.0f);
    joint.springFrequency = r.getFloat(j, "springFrequency", 0.0f);
    joint.springDampingRatio = r.getFloat(j, "springDampingRatio", 0.0f);
    joint.maxLength = r.getFloat(j, "maxLength", 0.0f);
    joint.maxForce = r.getFloat(j, "maxForce", 0.0f);
    joint.maxTorque = r.getFloat(j, "maxTorque", 0.0f);
    joint.correctionFactor = r.getFloat(j, "correctionFactor", 0.0f);
    joint.lengthA = r.getFloat(j, "lengthA", 0.0f);
    joint.lengthB = r.getFloat(j, "lengthB", 0.0f);
    joint.ratio = r.getFloat(j, "ratio", 0.0f);
    joint.joint1 = int(r.getInt(j, "joint1", -1, std::numeric_limits<int>::min(), bodyLimit));
    joint.joint2 = int(r.getInt(j, "joint2", -1, std::numeric_limits<int>::min(), bodyLimit));
    r.readProperties(j, joint.properties);
    // A failed read ends the parse anyway, so the joint is neither checked nor stored.
    if (r.failed()) return;

    // Everything below leaves the joint out (an empty type) but keeps its place in the joint order,
    // which gear joints refer to.
    auto skip = [&](const std::string& why) {
        r.warn(why + "; joint left out");
        joint.type.clear();
    };
    // Relies on the body list being complete, which parse() ensures by reading bodies first.
    int bodies = int(scene.bodies.size());
    // The first matching case decides, so a joint gets at most one of these messages. A gear's two
    // joint references are not checked here: they may point further down the file, and the builder
    // knows which joints were really made.
    if (!knownJointType(joint.type))
        skip("unknown type \"" + joint.type + "\"");
    else if (joint.bodyA < 0 || joint.bodyA >= bodies || joint.bodyB < 0 || joint.bodyB >= bodies)
        skip("body index out of range");
    else if (joint.bodyA == joint.bodyB)
        skip("both ends on the same body");
    else if (joint.type == "pulley" && !(std::fabs(joint.ratio) > b2_epsilon))
        skip("pulley ratio is 0");
    else if (joint.type == "prismatic" && joint.lowerLimit > joint.upperLimit) {
        // A lower limit of 2 with an upper of -1 becomes the range -1 to 2. This happens even when
        // the limit is disabled, so the pair stays ordered.
        r.warn("prismatic limits reversed; swapped");
        std::swap(joint.lowerLimit, joint.upperLimit);
    }
    scene.joints.push_back(std::move(joint));
}

// Reads one image. It has no effect on physics, so a bad body index detaches it with a warning
// instead of dropping it.
void readImage(Reader& r, const Value& i, SceneDescription& scene) {
    SceneImage image;
    image.name = r.getString(i, "name");
    image.file = r.getString(i, "file");
    image.bodyIndex =
        int(r.getInt(i, "body", -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    b2Vec2 center = r.getPoint(i, "center");
    image.center = Vec2(center.x, center.y);
    image.angle = r.getFloat(i, "angle", 0.0f);
    image.scale = r.getFloat(i, "scale", 0.0f);
    image.aspectScale = r.getFloat(i, "aspectScale", 1.0f);
    image.flip = r.getBool(i, "flip", false);
    image.opacity = r.getFloat(i, "opacity", 0.0f);
    image.filter =
        int(r.getInt(i, "filter", 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    image.renderOrder = r.getFloat(i, "renderOrder", 0.0f);
    if (const Value* tint = r.getArray(i, "colorTint")) {
        // Stricter than a colour among the custom properties: any length other than 4 fails the
        // scene. An absent tint leaves the default colour in place.
        if (tint->Size() != 4) {
            r.fail("colorTint: expected 4 integers");
        } else {
            long long c[4] = {};
            for (rapidjson::SizeType k = 0; k < 4 && !r.failed(); ++k)
                r.toInt((*tint)[k], "colorTint", 0, 255, c[k]);
            image.colorTint = Color4B(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3]));
        }
    }
    // Corners go through getPoints, so they use up the same vertex budget as the shapes.
    for (const b2Vec2& p : r.getPoints(i, "corners")) image.corners.emplace_back(p.x, p.y);
    r.readProperties(i, image.properties);
    if (r.failed()) return;
    // -1 is the normal value for an unattached image and passes without a warning.
    if (image.bodyIndex < -1 || image.bodyIndex >= int(scene.bodies.size())) {
        r.warn("body index out of range; image left unattached");
        image.bodyIndex = -1;
    }
    scene.images.push_back(std::move(image));
}

// Runs `readOne` on each element of a root array, with the element's label in place for messages.
// A missing array is an empty list; an element that is not an object fails the scene.
template <typename ReadOne>
void readList(Reader& r, const Value& root, const char* key, const char* kind, size_t limit,
              ReadOne readOne) {
    const Value* list = r.getArray(root, key);
    if (!list) return;
    // The size is tested before any element is read, so an oversized list costs no further work.
    if (list->Size() > limit) {
        r.fail(std::string("more than ") + std::to_string(limit) + " items in \"" + key + "\"");
        return;
    }
    for (rapidjson::SizeType i = 0; i < list->Size() && !r.failed(); ++i) {
        Scope scope(r, label(kind, i, nameOf((*list)[i])));
        if (const Value* item = r.expectObject((*list)[i])) readOne(*item);
    }
}

}  // namespace

// On success `out` holds the scene and any warnings. On failure `error` gets one reason and `out`
// is left empty, without the warnings gathered so far. `error` is not written on success.
bool SceneParser::parse(std::string_view text, SceneDescription& out, std::string& error) {
    out = SceneDescription();
    if (text.size() > kMaxTextBytes) {
        error = "scene text larger than " + std::to_string(kMaxTextBytes) + " bytes";
        return false;
    }
    rapidjson::Document doc;
    // Iterative parsing keeps deeply nested input off the call stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
        error = "not valid JSON at offset " + std::to_string(doc.GetErrorOffset()) + ": " +
                rapidjson::GetParseError_En(doc.GetParseError());
        return false;
    }
    if (!doc.IsObject()) {
        error = "the scene is not a JSON object";
        return false;
    }
    if (!engine::jsonDepthWithin(doc, engine::kMaxJsonDepth)) {
        error = "the scene nests deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels";
        return false;
    }
    Reader r(out);
    // Missing settings become 0 or false, not Box2D's own defaults; gravity, for one, is then
    // zero.
    out.gravity = r.getVec(doc, "gravity");
    out.allowSleep = r.getBool(doc, "allowSleep", false);
    out.autoClearForces = r.getBool(doc, "autoClearForces", false);
    out.warmStarting = r.getBool(doc, "warmStarting", false);
    out.continuousPhysics = r.getBool(doc, "continuousPhysics", false);
    out.subStepping = r.getBool(doc, "subStepping", false);
    // A negative count or one above 1000 fails the scene.
    out.velocityIterations = int(r.getInt(doc, "velocityIterations", 0, 0, 1000));
    out.positionIterations = int(r.getInt(doc, "positionIterations", 0, 0, 1000));
    out.stepsPerSecond = r.getFloat(doc, "stepsPerSecond", 0.0f);
    r.readProperties(doc, out.properties);
    // Optional data: a wrong shape is ignored without a message. A name that is not a string is
    // stored as "", so the names after it keep their positions.
    if (const Value* planes = r.member(doc, "collisionbitplanes")) {
        const Value* names = planes->IsObject() ? r.member(*planes, "names") : nullptr;
        if (names && names->IsArray())
            for (const Value& n : names->GetArray())
                out.bitplaneNames.push_back(n.IsString() ? n.GetString() : "");
    }
    size_t fixtureCount = 0;
    // The order of these three calls matters, since joints and images compare their body indices
    // with the size of out.bodies. After a failure the later calls return without reading
    // anything.
    readList(r, doc, "body", "body", kMaxBodies, [&](const Value& b) { readBody(r, b, out, fixtureCount); });
    readList(r, doc, "joint", "joint", kMaxJoints, [&](const Value& j) { readJoint(r, j, out); });
    readList(r, doc, "image", "image", kMaxImages, [&](const Value& i) { readImage(r, i, out); });
    if (r.failed()) {
        error = r.error();
        out = SceneDescription();
        return false;
    }
    return true;
}

}  // namespace engine
