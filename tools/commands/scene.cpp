// pendula-tool scene: what a level scene file holds, as the game's loader sees it.
#include <box2d/box2d.h>

#include <cstdio>

#include "engine/physics/RubeScene.h"
#include "tools/ToolCommand.h"

namespace {

// Loads a scene file through engine::RubeScene and lists what came out of it. run accepts only
// "info FILE" and hands the path to info, which prints the totals first, then the named bodies,
// fixtures and images. Loader warnings go to standard error, so the listing on standard output
// stays free of them. When loading fails nothing is listed, and the loader's reason is printed
// instead.
const char* const kUsage =
    "usage: pendula-tool scene info FILE\n"
    "\n"
    "Loads a RUBE JSON scene with the game's loader and prints one line\n"
    "  scene bodies=B fixtures=F joints=J images=I\n"
    "followed by one line per named body, fixture and image. Items the loader left out or mended are\n"
    "reported on standard error. A scene the loader refuses gives exit code 1 and the loader's reason.";

const char* bodyType(const b2Body* body) {
    switch (body->GetType()) {
        case b2_staticBody:
            return "static";
        case b2_kinematicBody:
            return "kinematic";
        // Box2D has three body types, so what is left here is b2_dynamicBody.
        default:
            return "dynamic";
    }
}

const char* shapeName(const b2Fixture* fixture) {
    switch (fixture->GetType()) {
        case b2Shape::e_circle:
            return "circle";
        case b2Shape::e_edge:
            return "edge";
        case b2Shape::e_polygon:
            return "polygon";
        // Box2D has four shape types, and the one not named above is the chain.
        default:
            return "chain";
    }
}

int info(const std::string& path) {
    std::string error;
    auto scene = engine::RubeScene::fromFile(path, &error);
    if (!scene) {
        std::fprintf(stderr, "pendula-tool scene: %s: %s\n", path.c_str(), error.c_str());
        return tool::kExitBadInput;
    }
    std::printf("scene bodies=%zu fixtures=%zu joints=%zu images=%zu\n", scene->bodies().size(),
                scene->fixtures().size(), scene->joints().size(), scene->images().size());
    for (const b2Body* body : scene->bodies()) {
        const std::string& name = scene->nameOf(body);
        // Unnamed items are in the totals but get no line: five bodies with two names print
        // bodies=5 and two body lines. The index is asked from the scene, so the printed indices
        // can have gaps.
        if (name.empty()) continue;
        b2Vec2 p = body->GetPosition();
        std::printf("body \"%s\" index=%d %s position=(%g, %g)\n", name.c_str(), scene->indexOf(body),
                    bodyType(body), p.x, p.y);
    }
    for (const b2Fixture* fixture : scene->fixtures()) {
        const std::string& name = scene->nameOf(fixture);
        if (name.empty()) continue;
        // The owner is given by the same indexOf as in the body lines, so a fixture can be matched
        // to its body, and an unnamed owner still shows its number.
        std::printf("fixture \"%s\" body=%d %s%s\n", name.c_str(), scene->indexOf(fixture->GetBody()),
                    shapeName(fixture), fixture->IsSensor() ? " sensor" : "");
    }
    for (const engine::SceneImage& image : scene->images()) {
        if (image.name.empty()) continue;
        std::printf("image \"%s\" body=%d file=\"%s\"\n", image.name.c_str(), image.bodyIndex,
                    image.file.c_str());
    }
    // Warnings do not change the exit code: a scene that loaded with some items left out or mended
    // still ends with kExitOk.
    for (const std::string& warning : scene->warnings())
        std::fprintf(stderr, "pendula-tool scene: %s: %s\n", path.c_str(), warning.c_str());
    return tool::kExitOk;
}

int run(const std::vector<std::string>& args);

const tool::ToolCommand kCommand{"scene", "load a level scene and list what it holds", kUsage, run};

int run(const std::vector<std::string>& args) {
    // The size is tested first, so args[0] is not read from an empty list.
    if (args.size() != 2 || args[0] != "info") return tool::usageError(kCommand, "expected: info FILE");
    return info(args[1]);
}

}  // namespace

PENDULA_TOOL_COMMAND(scene, kCommand);
