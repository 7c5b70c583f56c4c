/*
 * Turns JSON layout text into node trees and keyframe timelines. Text first passes parseLayout(),
 * which checks the format and the root; a Builder then walks the node objects recursively, reading
 * members through a Reader that logs wrong types and leaves the caller's defaults in place.
 * Damaged members or entries are mostly skipped with a message, while a bad top level fails the
 * whole load. Timelines read from files are cached by full path and shared between the players
 * made from them; node trees are built anew on each call. The text hook and the timeline cache are
 * the state that outlives a call.
 */
#include "engine/ui/LayoutLoader.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Panel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

namespace {

using Json = rapidjson::Value;

// Deeper trees are refused (they only come from damaged files) so that building never runs out of stack.
constexpr int kMaxNodeDepth = 64;
// Counts the outermost file too: the stack of open files starts with one name, so seven more can
// be nested inside it.
constexpr int kMaxNestedFiles = 8;
// Numbers are kept inside what a float holds (and what the geometry code can compute with).
constexpr double kMaxCoordinate = 1e9;

// A function-local static is constructed on first use, so a hook can be installed during static
// initialisation of another source file.
LayoutLoader::TextHook& textHook() {
    static LayoutLoader::TextHook hook;
    return hook;
}

// Keyed by the resolved full path. The data is const because several timelines may share one
// entry, and no lock is taken, so loading belongs on one thread.
std::map<std::string, std::shared_ptr<const TimelineData>>& timelineCache() {
    static std::map<std::string, std::shared_ptr<const TimelineData>> cache;
    return cache;
}

float toFloat(const Json& value) {
    // The clamp comes before the cast because converting a double outside the float range is
    // undefined: 1e300 becomes 1e9. The value must already be known to be a number.
    return static_cast<float>(std::clamp(value.GetDouble(), -kMaxCoordinate, kMaxCoordinate));
}

uint8_t toByte(const Json& value) {
    // Adding 0.5 before the truncating cast rounds to nearest: 127.6 becomes 128. The upper end
    // still fits, since 255.5 truncates to 255.
    return static_cast<uint8_t>(std::clamp(value.GetDouble(), 0.0, 255.0) + 0.5);
}

// Layouts name package resources by relative names; an absolute name or one that climbs out with ".."
// could make the loader read any file of the machine (or a device that never ends), so it is refused.
bool isPackageName(const std::string& name) {
    // JSON strings can carry an embedded zero character. C file functions would stop reading
    // there, so the name checked here and the name opened could differ.
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        // Whole path segments are compared, not substrings: "a/../b" is refused, while "a..b"
        // passes because its single segment merely contains dots. A trailing slash gives an empty
        // last segment, which is accepted.
        if (name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
            return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// Parses layout text into `doc`; false, logged, when it is not a layout (bad JSON, wrong format, no root).
bool parseLayout(const std::string& text, const std::string& file, rapidjson::Document& doc) {
    // Iterative parsing: deeply nested input cannot exhaust the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    // Empty text is a parse error as well, so a file that yields no text ends here.
    if (doc.HasParseError()) {
        log("layout %s: not valid JSON (error %d at offset %zu)", file.c_str(),
            static_cast<int>(doc.GetParseError()), doc.GetErrorOffset());
        return false;
    }
    if (!doc.IsObject()) {
        log("layout %s: the top level is not an object", file.c_str());
        return false;
    }
    auto format = doc.FindMember("format");
    // The format has to be written as an integer; 1.0 is stored as a double, fails IsInt() and is
    // refused.
    if (format == doc.MemberEnd() || !format->value.IsInt() || format->value.GetInt() != 1) {
        log("layout %s: missing or unknown \"format\" (expected 1)", file.c_str());
        return false;
    }
    auto root = doc.FindMember("root");
    // Callers index doc["root"] without a further check, relying on this test.
    if (root == doc.MemberEnd() || !root->value.IsObject()) {
        log("layout %s: \"root\" must be a node object", file.c_str());
        return false;
    }
    return true;
}

// Reads the members of one node object, reporting wrong types against the file and the node.
class Reader {
public:
    // Keeps a reference to the JSON object but copies both labels, so temporaries such as r.node()
    // + " layout" may be passed. The document has to outlive the reader.
    Reader(const Json& object, const std::string& file, const std::string& node)
        : _object(object), _file(file), _node(node) {}

    // The attribute's indices count the implicit this pointer, so the format is argument 2 and its
    // values begin at 3. Messages longer than 511 characters are cut.
    void warn(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
        char message[512];
        va_list args;
        va_start(args, format);
        vsnprintf(message, sizeof message, format, args);
        va_end(args);
        log("layout %s: node %s: %s", _file.c_str(), _node.c_str(), message);
    }

    // Null means that the member is absent. A member holding JSON null gives a valid pointer, so
    // the typed readers below report it as a wrong type and do not treat it as missing.
    const Json* find(const char* name) const {
        auto it = _object.FindMember(name);
        return it == _object.MemberEnd() ? nullptr : &it->value;
    }

    bool has(const char* name) const { return find(name) != nullptr; }

    // Like the other typed readers, returns true only after storing a value; when the member is
    // missing or has the wrong type, `out` is untouched. Callers can therefore preload a default
    // and ignore the result, or test the result and leave the variable uninitialised.
    bool string(const char* name, std::string& out) const {
        const Json* v = find(name);
        if (!v) return false;
        if (!v->IsString()) return wrong(name, "a string");
        // Copies by length so that embedded zero characters survive and isPackageName() can see
        // them.
        out.assign(v->GetString(), v->GetStringLength());
        return true;
    }

    bool number(const char* name, float& out) const {
        const Json* v = find(name);
        if (!v) return false;
        if (!v->IsNumber()) return wrong(name, "a number");
        out = toFloat(*v);
        return true;
    }

    bool integer(const char* name, int& out) const {
        const Json* v = find(name);
        if (!v) return false;
        // Refuses fractions, numbers written as 3.0 and values outside the int range, with a
        // warning and no rounding.
        if (!v->IsInt()) return wrong(name, "an integer");
        out = v->GetInt();
        return true;
    }

    bool boolean(const char* name, bool& out) const {
        const Json* v = find(name);
        if (!v) return false;
        if (!v->IsBool()) return wrong(name, "true or false");
        out = v->GetBool();
        return true;
    }

    bool byte(const char* name, uint8_t& out) const {
        const Json* v = find(name);
        if (!v) return false;
        // Numbers outside the range are clamped by toByte() without a warning: 300 reads as 255
        // and -5 as 0. Other types are reported.
        if (!v->IsNumber()) return wrong(name, "a number from 0 to 255");
        out = toByte(*v);
        return true;
    }

    // An array of exactly `count` numbers.
    bool numbers(const char* name, float* out, unsigned count) const {
        const Json* v = find(name);
        if (!v) return false;
        // The whole array is checked before the first element is stored, so a malformed one never
        // leaves `out` half written.
        if (!isNumberArray(*v, count)) return wrong(name, count == 2 ? "[x, y]" : "an array of numbers");
        for (unsigned i = 0; i < count; ++i) out[i] = toFloat((*v)[i]);
        return true;
    }

    bool vec2(const char* name, Vec2& out) const {
        // Reads into a local array, so `out` changes as a whole or not at all.
        float v[2];
        if (!numbers(name, v, 2)) return false;
        out = Vec2(v[0], v[1]);
        return true;
    }

    bool color3(const char* name, Color3B& out) const {
        const Json* v = find(name);
        if (!v) return false;
        if (!isNumberArray(*v, 3)) return wrong(name, "[r, g, b]");
        out = Color3B(toByte((*v)[0]), toByte((*v)[1]), toByte((*v)[2]));
        return true;
    }

    bool color4(const char* name, Color4B& out) const {
        const Json* v = find(name);
        if (!v) return false;
        if (!isNumberArray(*v, 4)) return wrong(name, "[r, g, b, a]");
        out = Color4B(toByte((*v)[0]), toByte((*v)[1]), toByte((*v)[2]), toByte((*v)[3]));
        return true;
    }

    // Goes through the byte form: the file gives 0 to 255 per channel here too, and fractions are
    // rounded before the conversion to floats.
    bool color4f(const char* name, Color4F& out) const {
        Color4B c;
        if (!color4(name, c)) return false;
        out = Color4F(c);
        return true;
    }

    // Static and public because readKeyValue() checks keyframe values with it, without having a
    // reader.
    static bool isNumberArray(const Json& v, unsigned count) {
        if (!v.IsArray() || v.Size() != count) return false;
        for (const auto& n : v.GetArray())
            if (!n.IsNumber()) return false;
        return true;
    }

    const std::string& file() const { return _file; }
    const std::string& node() const { return _node; }

private:
    // Always returns false, which lets a typed reader report a problem and fail in one return
    // statement.
    bool wrong(const char* name, const char* expected) const {
        warn("\"%s\" must be %s; ignored", name, expected);
        return false;
    }

    const Json& _object;
    std::string _file;
    std::string _node;
};

// Reads a member naming a package file; false (logged) when absent, not a string or not a package name.
bool resourceName(const Reader& r, const char* member, std::string& out) {
    // Uses a local string so that a refused name does not reach `out`.
    std::string name;
    if (!r.string(member, name)) return false;
    if (!isPackageName(name)) {
        r.warn("\"%s\" %s is not a relative name inside the package; ignored", member, name.c_str());
        return false;
    }
    out = name;
    return true;
}

// The fallback covers a missing member, a wrong type and an unknown word alike; the last two are
// also logged.
TextHAlign readHAlign(const Reader& r, TextHAlign fallback) {
    std::string value;
    if (!r.string("hAlign", value)) return fallback;
    if (value == "left") return TextHAlign::Left;
    if (value == "center") return TextHAlign::Center;
    if (value == "right") return TextHAlign::Right;
    r.warn("unknown \"hAlign\" %s; ignored", value.c_str());
    return fallback;
}

TextVAlign readVAlign(const Reader& r, TextVAlign fallback) {
    std::string value;
    if (!r.string("vAlign", value)) return fallback;
    if (value == "top") return TextVAlign::Top;
    if (value == "center") return TextVAlign::Center;
    if (value == "bottom") return TextVAlign::Bottom;
    r.warn("unknown \"vAlign\" %s; ignored", value.c_str());
    return fallback;
}

// Reads the four cap insets of "scale9"; false when absent or malformed.
bool readInsets(const Reader& r, float insets[4]) {
    // The file's order is left, top, right, bottom, the same order in which the image and panel
    // setters take them.
    return r.numbers("scale9", insets, 4);
}

// Replaces the widget's whole layout parameter when the member is an object; nothing is merged. A
// node that nests a file thus keeps the parameter of the nested root unless it has a "layout" of
// its own.
void readLayoutParameter(const Reader& r, Widget* widget) {
    const Json* v = r.find("layout");
    if (!v) return;
    if (!v->IsObject()) {
        r.warn("\"layout\" must be an object; ignored");
        return;
    }
    // The extended label makes warnings from inside the object read as "... layout".
    Reader layout(*v, r.file(), r.node() + " layout");
    LayoutParameter p;
    // Reads a pair whose halves are independent: [0.5, null] sets the first value to 0.5 and
    // leaves the second unset. If either half has another type, both are ignored.
    auto pair = [&](const char* name, std::optional<float>& a, std::optional<float>& b) {
        const Json* value = layout.find(name);
        if (!value) return;
        // The order of the tests matters: elements are indexed only once the value is known to be
        // an array of two.
        if (!value->IsArray() || value->Size() != 2 || !((*value)[0].IsNumber() || (*value)[0].IsNull()) ||
            !((*value)[1].IsNumber() || (*value)[1].IsNull())) {
            layout.warn("\"%s\" must be [x, y] (numbers or null); ignored", name);
            return;
        }
        if ((*value)[0].IsNumber()) a = toFloat((*value)[0]);
        if ((*value)[1].IsNumber()) b = toFloat((*value)[1]);
    };
    pair("percentSize", p.percentWidth, p.percentHeight);
    pair("percentPosition", p.percentX, p.percentY);
    layout.boolean("stretchWidth", p.stretchWidth);
    layout.boolean("stretchHeight", p.stretchHeight);
    // Left uninitialised on purpose of the readers' contract: it is read just after number() has
    // returned true.
    float margin;
    if (layout.number("left", margin)) p.left = margin;
    if (layout.number("right", margin)) p.right = margin;
    if (layout.number("bottom", margin)) p.bottom = margin;
    if (layout.number("top", margin)) p.top = margin;
    widget->setLayoutParameter(p);
}

void readParticleConfig(const Reader& r, ParticleSystem* system) {
    // Starts from the system's current settings, so members missing from the file keep their
    // values and the readers' results can be ignored.
    ParticleSystem::Config c = system->getConfig();
    r.integer("totalParticles", c.totalParticles);
    r.number("emissionRate", c.emissionRate);
    r.number("duration", c.duration);
    r.number("life", c.life);
    r.number("lifeVar", c.lifeVar);
    r.number("speed", c.speed);
    r.number("speedVar", c.speedVar);
    r.number("angle", c.angle);
    r.number("angleVar", c.angleVar);
    r.vec2("gravity", c.gravity);
    r.vec2("posVar", c.posVar);
    r.number("startSize", c.startSize);
    r.number("startSizeVar", c.startSizeVar);
    r.number("endSize", c.endSize);
    r.number("endSizeVar", c.endSizeVar);
    r.number("startSpin", c.startSpin);
    r.number("startSpinVar", c.startSpinVar);
    r.number("endSpin", c.endSpin);
    r.number("endSpinVar", c.endSpinVar);
    r.number("radialAccel", c.radialAccel);
    r.number("radialAccelVar", c.radialAccelVar);
    r.number("tangentialAccel", c.tangentialAccel);
    r.number("tangentialAccelVar", c.tangentialAccelVar);
    r.color4f("startColor", c.startColor);
    r.color4f("startColorVar", c.startColorVar);
    r.color4f("endColor", c.endColor);
    r.color4f("endColorVar", c.endColorVar);
    r.boolean("additive", c.additive);
    std::string type;
    if (r.string("positionType", type)) {
        if (type == "free")
            c.positionType = ParticleSystem::PositionType::Free;
        else if (type == "relative")
            c.positionType = ParticleSystem::PositionType::Relative;
        else if (type == "grouped")
            c.positionType = ParticleSystem::PositionType::Grouped;
        else
            r.warn("unknown \"positionType\" %s; ignored", type.c_str());
    }
    // The settings are handed over in one call after the last member is read, so the system does
    // not see a half-read configuration.
    system->setConfig(c);
    // This name is looked up when "frame" is missing or is not a string. If the cache lacks the
    // frame, the system's picture is left as it was and the name is logged.
    std::string frame = "img/particle.png";
    r.string("frame", frame);
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame))
        system->setSpriteFrame(f);
    else
        r.warn("no sprite frame named %s", frame.c_str());
    // An absent member means starting by itself. With false, the system is also stopped right
    // here, not merely marked.
    bool autoStart = true;
    r.boolean("autoStart", autoStart);
    system->setAutoStart(autoStart);
    if (!autoStart) system->stopSystem();
}

// Builds node trees of one layout file and the files it nests.
class Builder {
public:
    // Takes the names of the open files, outermost first. The list must not be empty, because
    // file() reads its last entry.
    explicit Builder(std::vector<std::string> files) : _files(std::move(files)) {}

    // The file whose nodes are being built now. The reference may dangle once loadNested() pushes
    // another name, which is why Reader keeps its own copy.
    const std::string& file() const { return _files.back(); }

    // Builds one node with its subtree, or returns null when the node is nested too deeply or
    // cannot be created. The path labels messages by position, such as "root/0/2" for the third
    // child of the first child. The order is: make the node, apply type members, apply common
    // members, run the text hook, add the children.
    Node* build(const Json& object, const std::string& path, int depth) {
        std::string name;
        // Read before the reader exists because the name is part of its label. A name of the wrong
        // type is passed over here and reported later by applyCommonMembers().
        if (object.HasMember("name") && object["name"].IsString()) name = object["name"].GetString();
        Reader r(object, file(), name.empty() ? path : path + " (" + name + ")");
        // The root has depth 0, so depth 64 is still built and 65 is refused. Nested files start
        // again at 0, which keeps the recursion within 8 × 65 = 520 built levels.
        if (depth > kMaxNodeDepth) {
            r.warn("nested deeper than %d nodes; its children are dropped", kMaxNodeDepth);
            return nullptr;
        }
        Node* node = nullptr;
        std::string nested;
        // A nested file supplies the node itself, not a child. Members of this object are then
        // applied on top and override those of the nested root, and its children are added after
        // the ones already there. If the file cannot be used, "type" decides what is built.
        if (resourceName(r, "file", nested)) node = loadNested(r, nested);
        if (!node) node = create(r);
        if (!node) return nullptr;
        // Type members go first because some of them touch what common members set: a frame may
        // resize an image view, and an explicit "size" must win over that.
        applyTypeMembers(r, node);
        applyCommonMembers(r, node);
        if (auto* text = dynamic_cast<Text*>(node)) {
            // Runs once the text, font and common members are in place, but before the children
            // are added. A text that is the root of a nested file meets the hook twice: in its own
            // file, and again after the outer object's members.
            if (textHook()) textHook()(text);
        }
        addChildren(r, node, path, depth);
        return node;
    }

private:
    Node* loadNested(const Reader& r, const std::string& nested) {
        // Names are compared as written. A cycle that reaches the same file under different
        // spellings is ended by the file limit below.
        if (std::find(_files.begin(), _files.end(), nested) != _files.end()) {
            r.warn("nested layout %s includes itself; ignored", nested.c_str());
            return nullptr;
        }
        if (_files.size() >= kMaxNestedFiles) {
            r.warn("layout files nested deeper than %d; %s ignored", kMaxNestedFiles, nested.c_str());
            return nullptr;
        }
        FileUtils* files = FileUtils::getInstance();
        std::string path = files->fullPathForFilename(nested);
        if (path.empty()) {
            r.warn("nested layout %s not found", nested.c_str());
            return nullptr;
        }
        // Must stay alive until build() returns, since the readers made there refer to its values.
        rapidjson::Document doc;
        if (!parseLayout(files->getStringFromFile(path), nested, doc)) return nullptr;
        // The name is pushed for the duration of the build, so messages name the nested file and
        // deeper nodes can detect a cycle. The pop restores the outer file before its remaining
        // members and children are read.
        _files.push_back(nested);
        Node* node = build(doc["root"], "root", 0);
        _files.pop_back();
        return node;
    }

    static Node* create(const Reader& r) {
        // A missing or non-string type builds a plain node. An unknown one does too, with a
        // warning, so the children below it are still loaded.
        std::string type = "Node";
        r.string("type", type);
        if (type == "Node") return Node::create();
        if (type == "Sprite") return Sprite::create();
        if (type == "SpriteSheet") {
            // The sheet's texture is needed at construction, so this type member is read here and
            // not in applyTypeMembers().
            std::string texture;
            SpriteBatchNode* sheet = nullptr;
            if (resourceName(r, "texture", texture)) sheet = SpriteBatchNode::create(texture);
            if (!sheet) r.warn("a sprite sheet needs a loadable \"texture\"; built as a plain node");
            return sheet ? static_cast<Node*>(sheet) : Node::create();
        }
        if (type == "DrawNode") {
            float width = 2.0f;
            r.number("lineWidth", width);
            return DrawNode::create(width);
        }
        if (type == "ParticleSystem") return ParticleSystem::create();
        if (type == "Widget") return Widget::create();
        if (type == "ImageView") return ImageView::create();
        if (type == "Text") return Text::create();
        if (type == "Panel") return Panel::create();
        if (type == "ScrollView") return ScrollView::create();
        if (type == "ListView") return ListView::create();
        if (type == "TextField") return TextField::create();
        r.warn("unknown type %s; built as a plain node", type.c_str());
        return Node::create();
    }

    static void applySprite(const Reader& r, Sprite* sprite) {
        std::string frame, texture;
        // A "frame" string takes precedence: when it names an unknown frame, "texture" is not
        // tried and the sprite keeps its picture.
        if (r.string("frame", frame)) {
            if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame))
                sprite->setSpriteFrame(f);
            else
                r.warn("no sprite frame named %s", frame.c_str());
        } else if (resourceName(r, "texture", texture)) {
            // A helper sprite does the loading from the file; just its texture is taken over.
            Sprite* loaded = Sprite::create(texture);
            if (loaded)
                sprite->setTexture(loaded->getTexture());
            else
                r.warn("texture %s cannot be loaded", texture.c_str());
        }
        bool flag;
        if (r.boolean("flipX", flag)) sprite->setFlippedX(flag);
        if (r.boolean("flipY", flag)) sprite->setFlippedY(flag);
        if (r.boolean("additive", flag)) sprite->setBlendMode(flag ? BlendMode::Additive : BlendMode::Alpha);
    }

    static void applyImage(const Reader& r, ImageView* image) {
        float insets[4];
        if (readInsets(r, insets)) {
            // Comes before the frame is set because enabling nine-slice turns size following off.
            // Otherwise setSpriteFrame() would resize the view to the frame.
            image->setScale9Enabled(true);
            image->setCapInsets(insets[0], insets[1], insets[2], insets[3]);
        }
        std::string frame;
        if (r.string("frame", frame)) {
            // Looked up here and not through loadTexture(), so that the warning names the layout
            // file and the node.
            if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame))
                image->setSpriteFrame(f);
            else
                r.warn("no sprite frame named %s", frame.c_str());
        }
        bool flag;
        if (r.boolean("flipX", flag)) image->setFlippedX(flag);
        if (r.boolean("flipY", flag)) image->setFlippedY(flag);
        // An explicit size is applied later by applyCommonMembers(). Turning size following off
        // keeps a frame set afterwards from overwriting it.
        if (r.has("size")) image->ignoreContentAdaptWithSize(false);
    }

    static void applyText(const Reader& r, Text* text) {
        std::string value;
        if (resourceName(r, "font", value)) text->setFontName(value);
        float size;
        // Sizes outside 1 to 512 are clamped without a warning, so a font size of 0 becomes 1.
        if (r.number("fontSize", size)) text->setFontSize(std::clamp(size, 1.0f, 512.0f));
        Color4B color;
        if (r.color4("textColor", color)) text->setTextColor(color);
        if (const Json* outline = r.find("outline")) {
            if (outline->IsObject()) {
                Reader o(*outline, r.file(), r.node() + " outline");
                // Defaults for missing members: an empty "outline" object gives an opaque black
                // outline of width 1.
                Color4B outlineColor(0, 0, 0, 255);
                float width = 1.0f;
                o.color4("color", outlineColor);
                o.number("size", width);
                text->enableOutline(outlineColor, std::clamp(width, 0.0f, 64.0f));
            } else {
                r.warn("\"outline\" must be an object; ignored");
            }
        }
        if (r.color4("glow", color)) text->enableGlow(color);
        float width;
        if (r.number("maxWidth", width)) text->setMaxWidth(width);
        bool gray;
        if (r.boolean("gray", gray)) text->setGray(gray);
        // The current alignment is the fallback, so an absent member leaves it alone, including
        // one set by a nested file.
        text->setTextHorizontalAlignment(readHAlign(r, text->getTextHorizontalAlignment()));
        text->setTextVerticalAlignment(readVAlign(r, text->getTextVerticalAlignment()));
        if (r.string("text", value)) text->setString(value);
    }

    static void applyTextField(const Reader& r, TextField* field) {
        std::string value;
        if (resourceName(r, "font", value)) field->setFontName(value);
        float size;
        if (r.number("fontSize", size)) field->setFontSize(std::clamp(size, 1.0f, 512.0f));
        Color4B color;
        if (r.color4("textColor", color)) field->setTextColor(color);
        if (r.color4("placeholderColor", color)) field->setPlaceHolderColor(color);
        if (r.string("placeholder", value)) field->setPlaceHolder(value);
        int length;
        // A negative length becomes 0 before the cast; -1 would otherwise turn into a huge
        // unsigned limit.
        if (r.integer("maxLength", length)) field->setMaxLength(static_cast<size_t>(std::max(0, length)));
        // The fallback is the centre, not the field's current alignment as in applyText(), so a
        // missing member sets centre alignment.
        field->setTextHorizontalAlignment(readHAlign(r, TextHAlign::Center));
        field->setTextVerticalAlignment(readVAlign(r, TextVAlign::Center));
        if (r.string("text", value)) field->setString(value);
    }

    static void applyPanel(const Reader& r, Panel* panel) {
        Color3B color;
        uint8_t opacity = 255;
        // Takes effect together with "backgroundColor"; without a valid colour the opacity read
        // here is not used.
        r.byte("backgroundOpacity", opacity);
        if (r.color3("backgroundColor", color)) panel->setBackgroundColor(color, opacity);
        std::string image;
        if (r.string("backgroundImage", image)) panel->setBackgroundImage(image);
        float insets[4];
        if (readInsets(r, insets)) {
            panel->setBackgroundImageScale9Enabled(true);
            panel->setBackgroundImageCapInsets(insets[0], insets[1], insets[2], insets[3]);
        }
    }

    static void applyScroll(const Reader& r, ScrollView* view) {
        std::string direction;
        // Read before the list's gravity, because the meaning of "center" below depends on the
        // direction.
        if (r.string("direction", direction)) {
            if (direction == "vertical")
                view->setDirection(ScrollDirection::Vertical);
            else if (direction == "horizontal")
                view->setDirection(ScrollDirection::Horizontal);
            else if (direction == "both")
                view->setDirection(ScrollDirection::Both);
            else
                r.warn("unknown \"direction\" %s; ignored", direction.c_str());
        }
        bool flag;
        if (r.boolean("scrollBar", flag)) view->setScrollBarEnabled(flag);
        if (r.boolean("bounce", flag)) view->setBounceEnabled(flag);
        // The remaining members belong to list views; a plain scroll view is finished here.
        auto* list = dynamic_cast<ListView*>(view);
        if (!list) return;
        float margin;
        if (r.number("itemMargin", margin)) list->setItemsMargin(margin);
        std::string gravity;
        if (r.string("gravity", gravity)) {
            static const std::map<std::string, ListView::Gravity> names = {
                {"left", ListView::Gravity::Left},
                {"right", ListView::Gravity::Right},
                {"top", ListView::Gravity::Top},
                {"bottom", ListView::Gravity::Bottom}};
            // Vertical and "both" count as vertical, so "center" becomes horizontal centring for
            // them and vertical centring for a horizontal list.
            bool vertical = list->getDirection() != ScrollDirection::Horizontal;
            auto found = names.find(gravity);
            if (gravity == "center")
                list->setGravity(vertical ? ListView::Gravity::CenterHorizontal
                                          : ListView::Gravity::CenterVertical);
            else if (found != names.end())
                list->setGravity(found->second);
            else
                r.warn("unknown \"gravity\" %s; ignored", gravity.c_str());
        }
    }

    // Picks the readers by the object's real class, not by its "type" member, because the node may
    // come from a nested file. The tests are independent rather than a chain, so a class that
    // matches several of them gets several sets of members.
    static void applyTypeMembers(const Reader& r, Node* node) {
        if (auto* sprite = dynamic_cast<Sprite*>(node)) applySprite(r, sprite);
        if (auto* image = dynamic_cast<ImageView*>(node)) applyImage(r, image);
        if (auto* text = dynamic_cast<Text*>(node)) applyText(r, text);
        if (auto* field = dynamic_cast<TextField*>(node)) applyTextField(r, field);
        if (auto* panel = dynamic_cast<Panel*>(node)) applyPanel(r, panel);
        if (auto* view = dynamic_cast<ScrollView*>(node)) applyScroll(r, view);
        if (auto* system = dynamic_cast<ParticleSystem*>(node)) readParticleConfig(r, system);
        // create() already used this member for a new node; setting it again here also covers one
        // that came from a nested file.
        if (auto* draw = dynamic_cast<DrawNode*>(node)) {
            float width;
            if (r.number("lineWidth", width)) draw->setLineWidth(width);
        }
    }

    static void applyCommonMembers(const Reader& r, Node* node) {
        std::string text;
        if (r.string("name", text)) node->setName(text);
        int integer;
        if (r.integer("tag", integer)) node->setTag(integer);
        Vec2 v;
        float f[2];
        // Negative sizes are raised to 0 on each axis by itself: [-5, 20] gives 0 by 20.
        if (r.numbers("size", f, 2)) node->setContentSize(Size(std::max(0.0f, f[0]), std::max(0.0f, f[1])));
        if (r.vec2("anchor", v)) node->setAnchorPoint(v);
        if (r.vec2("position", v)) node->setPosition(v);
        // Accepts one number for both axes or a pair. Anything else goes to numbers(), which logs
        // the warning.
        if (const Json* scale = r.find("scale")) {
            if (scale->IsNumber())
                node->setScale(toFloat(*scale));
            else if (r.numbers("scale", f, 2))
                node->setScale(f[0], f[1]);
        }
        float number;
        if (r.number("rotation", number)) node->setRotation(number);
        bool flag;
        if (r.boolean("visible", flag)) node->setVisible(flag);
        if (r.boolean("cascadeOpacity", flag)) node->setCascadeOpacityEnabled(flag);
        if (r.boolean("cascadeColor", flag)) node->setCascadeColorEnabled(flag);
        uint8_t opacity;
        if (r.byte("opacity", opacity)) node->setOpacity(opacity);
        Color3B color;
        if (r.color3("color", color)) node->setColor(color);
        if (r.integer("zOrder", integer)) node->setLocalZOrder(integer);
        if (r.number("globalZOrder", number)) node->setGlobalZOrder(number);

        auto* widget = dynamic_cast<Widget*>(node);
        if (!widget) {
            // Members that need a widget are reported on other nodes, as they would have no effect
            // there.
            if (r.has("layout") || r.has("customProperty") || r.has("touchEnabled"))
                r.warn("\"layout\", \"customProperty\" and \"touchEnabled\" belong to widgets; ignored");
            return;
        }
        if (r.string("customProperty", text)) widget->setCustomProperty(text);
        if (r.boolean("swallowTouches", flag)) widget->setSwallowTouches(flag);
        if (r.boolean("touchEnabled", flag)) widget->setTouchEnabled(flag);
        if (r.boolean("clipping", flag)) widget->setClippingEnabled(flag);
        if (auto* view = dynamic_cast<ScrollView*>(node)) {
            // Unlike "size", these values are passed on without raising negative ones to 0.
            if (r.numbers("innerSize", f, 2)) view->setInnerContainerSize(Size(f[0], f[1]));
            view->jumpToTop();
        }
        // This stores the parameter; LayoutHelper::doLayout(), a separate pass that the loader
        // does not run, fits widgets by it.
        readLayoutParameter(r, widget);
    }

    void addChildren(const Reader& r, Node* node, const std::string& path, int depth) {
        const Json* children = r.find("children");
        if (!children) return;
        if (!children->IsArray()) {
            r.warn("\"children\" must be an array; ignored");
            return;
        }
        auto* list = dynamic_cast<ListView*>(node);
        auto* view = dynamic_cast<ScrollView*>(node);
        unsigned index = 0;
        for (const auto& entry : children->GetArray()) {
            // The index advances for skipped entries too, so a path in a message matches the
            // position in the file's array.
            std::string childPath = path + "/" + std::to_string(index++);
            if (!entry.IsObject()) {
                r.warn("child %s is not a node object; skipped", childPath.c_str());
                continue;
            }
            Node* child = build(entry, childPath, depth + 1);
            // A child that could not be built is left out, and its siblings are still loaded.
            if (!child) continue;
            auto* widget = dynamic_cast<Widget*>(child);
            // A list view takes widgets as items. Other nodes cannot be items and go on to the
            // next branches, where a scroll view's children land in its inner container instead of
            // on the view itself.
            if (list && widget)
                list->pushBackCustomItem(widget);
            else if (view)
                view->getInnerContainer()->addChild(child);
            else
                node->addChild(child);
        }
    }

    // The files being built, outermost first; loadNested() pushes and pops, and both the cycle
    // check and the nesting limit read it.
    std::vector<std::string> _files;
};

TimelineData::Ease easeByName(const std::string& name, bool& known) {
    static const std::map<std::string, TimelineData::Ease> names = {
        {"linear", TimelineData::Ease::Linear},       {"sineIn", TimelineData::Ease::SineIn},
        {"sineOut", TimelineData::Ease::SineOut},     {"sineInOut", TimelineData::Ease::SineInOut},
        {"quadIn", TimelineData::Ease::QuadIn},       {"quadOut", TimelineData::Ease::QuadOut},
        {"quadInOut", TimelineData::Ease::QuadInOut}, {"cubicIn", TimelineData::Ease::CubicIn},
        {"cubicOut", TimelineData::Ease::CubicOut},   {"cubicInOut", TimelineData::Ease::CubicInOut},
        {"backIn", TimelineData::Ease::BackIn},       {"backOut", TimelineData::Ease::BackOut},
        {"backInOut", TimelineData::Ease::BackInOut}, {"elasticOut", TimelineData::Ease::ElasticOut},
        {"bounceOut", TimelineData::Ease::BounceOut}};
    auto found = names.find(name);
    // The flag tells an unknown name from a real "linear", since both return the same value.
    known = found != names.end();
    return known ? found->second : TimelineData::Ease::Linear;
}

// Reads the value of one keyframe for `property`; false when it has the wrong shape.
bool readKeyValue(const Json& v, TimelineData::Property property, TimelineData::Keyframe& key) {
    using P = TimelineData::Property;
    // Which part of the key is filled depends on the property: numbers go to `values`, visibility
    // to `flag` and frame names to `text`.
    switch (property) {
        case P::Position:
            if (!Reader::isNumberArray(v, 2)) return false;
            key.values[0] = toFloat(v[0]);
            key.values[1] = toFloat(v[1]);
            return true;
        case P::Scale:
            if (v.IsNumber()) {
                // One number scales both axes: 1.5 is stored as 1.5 and 1.5.
                key.values[0] = key.values[1] = toFloat(v);
                return true;
            }
            if (!Reader::isNumberArray(v, 2)) return false;
            key.values[0] = toFloat(v[0]);
            key.values[1] = toFloat(v[1]);
            return true;
        case P::Rotation:
        case P::Opacity:
            if (!v.IsNumber()) return false;
            key.values[0] = toFloat(v);
            return true;
        case P::Color:
            if (!Reader::isNumberArray(v, 3)) return false;
            // Channels stay floats and are not clamped to 0 to 255 here; the same holds for
            // opacity above.
            for (int i = 0; i < 3; ++i) key.values[i] = toFloat(v[i]);
            return true;
        case P::Visible:
            if (!v.IsBool()) return false;
            key.flag = v.GetBool();
            return true;
        case P::Frame:
            if (!v.IsString()) return false;
            key.text = v.GetString();
            return true;
    }
    return false;
}

// Reads what it can: a faulty animation, timeline or keyframe is logged and skipped, and the
// result is never null. The document has to have passed parseLayout(), since HasMember() needs an
// object.
std::shared_ptr<TimelineData> readTimeline(const rapidjson::Document& doc, const std::string& file) {
    auto data = std::make_shared<TimelineData>();
    const char* f = file.c_str();
    if (doc.HasMember("fps")) {
        const Json& fps = doc["fps"];
        // Zero is excluded although 1000 is allowed; a refused value leaves the default of
        // TimelineData in place.
        if (fps.IsNumber() && fps.GetDouble() > 0.0 && fps.GetDouble() <= 1000.0)
            data->fps = toFloat(fps);
        else
            log("layout %s: \"fps\" must be a number from 0 to 1000; 60 is used", f);
    }
    // The highest frame seen in accepted animations and keyframes; it becomes the duration.
    int last = 0;
    if (doc.HasMember("animations")) {
        const Json& animations = doc["animations"];
        if (!animations.IsObject()) {
            log("layout %s: \"animations\" must be an object; ignored", f);
        } else {
            for (const auto& entry : animations.GetObject()) {
                const Json& range = entry.value;
                // Presence is tested before type, and type before value, because reading a missing
                // member or a wrong type is an error in rapidjson. A range with equal ends is
                // accepted as a single frame.
                if (!range.IsObject() || !range.HasMember("from") || !range.HasMember("to") ||
                    !range["from"].IsInt() || !range["to"].IsInt() || range["from"].GetInt() < 0 ||
                    range["to"].GetInt() < range["from"].GetInt()) {
                    log("layout %s: animation %s needs integer \"from\" <= \"to\" (from 0); skipped", f,
                        entry.name.GetString());
                    continue;
                }
                // If a name occurs twice, the later range replaces the earlier one, though both
                // count towards the duration.
                data->animations[entry.name.GetString()] = {range["from"].GetInt(), range["to"].GetInt()};
                last = std::max(last, range["to"].GetInt());
            }
        }
    }
    if (doc.HasMember("timelines")) {
        const Json& timelines = doc["timelines"];
        if (!timelines.IsArray()) {
            log("layout %s: \"timelines\" must be an array; ignored", f);
        } else {
            static const std::map<std::string, TimelineData::Property> properties = {
                {"position", TimelineData::Property::Position}, {"scale", TimelineData::Property::Scale},
                {"rotation", TimelineData::Property::Rotation}, {"opacity", TimelineData::Property::Opacity},
                {"visible", TimelineData::Property::Visible},   {"frame", TimelineData::Property::Frame},
                {"color", TimelineData::Property::Color}};
            unsigned index = 0;
            for (const auto& entry : timelines.GetArray()) {
                // Taken before any of the skips, so the number in messages is the entry's position
                // in the array, counted from 0.
                unsigned number = index++;
                if (!entry.IsObject() || !entry.HasMember("target") || !entry["target"].IsString() ||
                    !entry.HasMember("property") || !entry["property"].IsString() ||
                    !entry.HasMember("frames") || !entry["frames"].IsArray()) {
                    log("layout %s: timeline %u needs \"target\", \"property\" and \"frames\"; skipped", f,
                        number);
                    continue;
                }
                auto property = properties.find(entry["property"].GetString());
                if (property == properties.end()) {
                    log("layout %s: timeline %u: unknown property %s; skipped", f, number,
                        entry["property"].GetString());
                    continue;
                }
                TimelineData::Track track;
                track.target = entry["target"].GetString();
                track.property = property->second;
                for (const auto& k : entry["frames"].GetArray()) {
                    TimelineData::Keyframe key;
                    if (!k.IsObject() || !k.HasMember("frame") || !k["frame"].IsInt() ||
                        k["frame"].GetInt() < 0 || !k.HasMember("value") ||
                        !readKeyValue(k["value"], track.property, key)) {
                        log("layout %s: timeline %u (%s): a keyframe needs a \"frame\" (from 0) and a "
                            "\"value\" of "
                            "the property's kind; skipped",
                            f, number, track.target.c_str());
                        continue;
                    }
                    key.frame = k["frame"].GetInt();
                    // Keeps frame numbers strictly increasing within a track, so two neighbours
                    // are at least one frame apart. Of the keys 0, 10, 10, 5, 20 the tracks keeps
                    // 0, 10 and 20.
                    if (!track.frames.empty() && key.frame <= track.frames.back().frame) {
                        log("layout %s: timeline %u (%s): keyframe %d is not after the previous one; skipped",
                            f, number, track.target.c_str(), key.frame);
                        continue;
                    }
                    if (k.HasMember("ease")) {
                        // Stays false for a value that is not a string, so that case is reported
                        // like an unknown name. The keyframe itself is kept.
                        bool known = false;
                        if (k["ease"].IsString()) key.ease = easeByName(k["ease"].GetString(), known);
                        if (!known)
                            log("layout %s: timeline %u: unknown \"ease\"; linear is used", f, number);
                    }
                    // Updated after the checks, so skipped keyframes do not lengthen the timeline.
                    last = std::max(last, key.frame);
                    track.frames.push_back(std::move(key));
                }
                // A track whose keyframes were all refused is dropped, so stored tracks have at
                // least one.
                if (!track.frames.empty()) data->tracks.push_back(std::move(track));
            }
        }
    }
    // Counted in frames, not seconds: an animation ending at 40 and a last keyframe at 55 give 55.
    // With neither, it is 0.
    data->duration = last;
    return data;
}

}  // namespace

// Replaces the former hook and affects texts built from now on. An empty function turns it off,
// since build() tests the hook before calling it.
void LayoutLoader::setTextWidgetHook(TextHook hook) {
    textHook() = std::move(hook);
}

// The name comes from the calling code and is not put through isPackageName(), which guards names
// found inside layouts.
Node* LayoutLoader::createNode(const std::string& file) {
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(file);
    if (path.empty()) {
        log("layout %s: file not found", file.c_str());
        return nullptr;
    }
    return createNodeFromText(files->getStringFromFile(path), file);
}

// The file name need not exist on disk: it labels messages and is the first entry of the open
// files, so a layout that nests this name is caught as including itself.
Node* LayoutLoader::createNodeFromText(const std::string& text, const std::string& fileName) {
    rapidjson::Document doc;
    if (!parseLayout(text, fileName, doc)) return nullptr;
    Builder builder({fileName});
    return builder.build(doc["root"], "root", 0);
}

// Returns a new timeline per call over shared data. Changes to the file show after purgeCache(),
// as a cached path is not read again.
ActionTimeline* LayoutLoader::createTimeline(const std::string& file) {
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(file);
    if (path.empty()) {
        log("layout %s: file not found", file.c_str());
        return nullptr;
    }
    // The lookup uses the resolved path, so different names that resolve to one file share an
    // entry.
    auto cached = timelineCache().find(path);
    if (cached != timelineCache().end()) return ActionTimeline::create(cached->second);
    rapidjson::Document doc;
    if (!parseLayout(files->getStringFromFile(path), file, doc)) return nullptr;
    std::shared_ptr<const TimelineData> data = readTimeline(doc, file);
    // Reached after a successful parse; failures are not cached, so the next call tries the file
    // again.
    timelineCache()[path] = data;
    return ActionTimeline::create(data);
}

// Bypasses the cache in both directions: the text is parsed on each call, and its data is not
// stored under the given name.
ActionTimeline* LayoutLoader::createTimelineFromText(const std::string& text, const std::string& fileName) {
    rapidjson::Document doc;
    if (!parseLayout(text, fileName, doc)) return nullptr;
    return ActionTimeline::create(readTimeline(doc, fileName));
}

void LayoutLoader::purgeCache() {
    // Drops the cache's own references; data that is still held through another shared pointer
    // stays alive.
    timelineCache().clear();
}

}  // namespace engine::ui
