/*
 * Has scene text parsed and built into a Box2D world, then answers lookups on the result by name
 * or by item pointer. Loading is a chain: the file loader hands its text to the JSON step, which
 * hands the parsed description to the builder, and an unreadable file or a parse failure ends in
 * null with a reason. The lookups share the tables in scene_, filled once by the constructor: name
 * searches walk the ordered lists, pointer searches use one hash table. Giving the world away
 * leaves those tables as they are.
 */
#include "engine/physics/RubeScene.h"

#include <box2d/box2d.h>

#include <fstream>
#include <sstream>

#include "engine/physics/SceneBuilder.h"
#include "engine/physics/SceneParser.h"

namespace engine {

namespace {
// The lookups return references, so a miss needs an object that outlives the call; these two are
// that answer.
const std::string kEmpty;
const CustomProperties kNoProperties;

template <typename T>
T* firstNamed(const std::vector<T*>& items, const std::string& name, const RubeScene& scene) {
    // A linear scan with a hash lookup per item, so callers do better to keep the result than to
    // search every frame. Among duplicates, the earliest in the list wins.
    for (T* item : items)
        if (scene.nameOf(item) == name) return item;
    return nullptr;
}

template <typename T>
std::vector<T*> allNamed(const std::vector<T*>& items, const std::string& name, const RubeScene& scene) {
    std::vector<T*> found;
    for (T* item : items)
        if (scene.nameOf(item) == name) found.push_back(item);
    return found;
}
}  // namespace

RubeScene::RubeScene(BuiltScene built) : scene_(std::move(built)) {}
RubeScene::~RubeScene() = default;

std::unique_ptr<RubeScene> RubeScene::fromJson(std::string_view text, std::string* error) {
    SceneDescription description;
    std::string reason;
    if (!SceneParser::parse(text, description, reason)) {
        // `error` may be null, and it is left untouched on success.
        if (error) *error = reason;
        return nullptr;
    }
    return fromDescription(std::move(description));
}

std::unique_ptr<RubeScene> RubeScene::fromDescription(SceneDescription description) {
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<RubeScene>(new RubeScene(SceneBuilder::build(std::move(description))));
}

std::unique_ptr<RubeScene> RubeScene::fromFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg gives -1 on failure. The size is checked before the buffer is allocated, and a file of
    // exactly kMaxTextBytes still passes.
    if (size < 0 || size_t(size) > SceneParser::kMaxTextBytes) {
        if (error)
            *error = path + ": not a readable scene file of at most " +
                     std::to_string(SceneParser::kMaxTextBytes) + " bytes";
        return nullptr;
    }
    std::string text(size_t(size), '\0');
    in.seekg(0);
    if (!in.read(text.data(), size)) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    return fromJson(text, error);
}

std::unique_ptr<b2World> RubeScene::releaseWorld() {
    // A second call returns null, since the first one emptied the pointer.
    return std::move(scene_.world);
}

const RubeScene::ItemInfo* RubeScene::info(const void* item) const {
    // Only the address is compared and the item is never dereferenced, so a pointer from another
    // world is just a miss.
    auto it = scene_.items.find(item);
    return it == scene_.items.end() ? nullptr : &it->second;
}

b2Body* RubeScene::findBody(const std::string& name) const {
    return firstNamed(scene_.bodies, name, *this);
}
b2Fixture* RubeScene::findFixture(const std::string& name) const {
    return firstNamed(scene_.fixtures, name, *this);
}
b2Joint* RubeScene::findJoint(const std::string& name) const {
    return firstNamed(scene_.joints, name, *this);
}

const SceneImage* RubeScene::findImage(const std::string& name) const {
    // Images carry their own names, so no table is needed. The result points into scene_.images
    // and lives as long as the scene, not the world.
    for (const SceneImage& image : scene_.images)
        if (image.name == name) return &image;
    return nullptr;
}

std::vector<b2Body*> RubeScene::findBodies(const std::string& name) const {
    return allNamed(scene_.bodies, name, *this);
}
std::vector<b2Fixture*> RubeScene::findFixtures(const std::string& name) const {
    return allNamed(scene_.fixtures, name, *this);
}
std::vector<b2Joint*> RubeScene::findJoints(const std::string& name) const {
    return allNamed(scene_.joints, name, *this);
}

std::vector<const SceneImage*> RubeScene::findImages(const std::string& name) const {
    std::vector<const SceneImage*> found;
    for (const SceneImage& image : scene_.images)
        if (image.name == name) found.push_back(&image);
    return found;
}

const std::string& RubeScene::nameOf(const b2Body* body) const {
    const ItemInfo* i = info(body);
    return i ? i->name : kEmpty;
}
const std::string& RubeScene::nameOf(const b2Fixture* fixture) const {
    const ItemInfo* i = info(fixture);
    return i ? i->name : kEmpty;
}
const std::string& RubeScene::nameOf(const b2Joint* joint) const {
    const ItemInfo* i = info(joint);
    return i ? i->name : kEmpty;
}
const std::string& RubeScene::typeOf(const b2Joint* joint) const {
    // This is the scene's word, not Box2D's type: a rope, built as a distance joint, still reports
    // "rope".
    const ItemInfo* i = info(joint);
    return i ? i->type : kEmpty;
}
int RubeScene::indexOf(const b2Body* body) const {
    const ItemInfo* i = info(body);
    return i ? i->index : -1;
}

const CustomProperties& RubeScene::propertiesOf(const b2Body* body) const {
    const ItemInfo* i = info(body);
    return i ? i->properties : kNoProperties;
}
const CustomProperties& RubeScene::propertiesOf(const b2Fixture* fixture) const {
    const ItemInfo* i = info(fixture);
    return i ? i->properties : kNoProperties;
}
const CustomProperties& RubeScene::propertiesOf(const b2Joint* joint) const {
    const ItemInfo* i = info(joint);
    return i ? i->properties : kNoProperties;
}

std::map<b2Fixture*, std::string> RubeScene::fixtureNames() const {
    // Keyed by address, so iteration does not follow file order; the names are copies.
    std::map<b2Fixture*, std::string> names;
    for (b2Fixture* f : scene_.fixtures) names[f] = nameOf(f);
    return names;
}

}  // namespace engine
