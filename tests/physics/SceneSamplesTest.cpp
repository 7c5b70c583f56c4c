// The loader against real editor exports: every sample loads with the item counts the files hold, and the
// damaged one is refused.
#include <box2d/box2d.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <sstream>

#include "engine/physics/RubeScene.h"

namespace {

// A file that can't be opened gives an empty string instead of an error, so the caller has to
// check for empty text before parsing it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Counts {
    size_t bodies = 0, fixtures = 0, joints = 0, images = 0;
};

// Counted straight from the JSON arrays, independently of the loader.
Counts countArrays(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    Counts c;
    // A missing key, or one whose value is not an array, counts as zero, so a scene without joints
    // or a body without fixtures needs no special case.
    auto size = [](const rapidjson::Value& v, const char* key) -> size_t {
        auto it = v.FindMember(key);
        return it != v.MemberEnd() && it->value.IsArray() ? it->value.Size() : 0;
    };
    c.bodies = size(doc, "body");
    c.joints = size(doc, "joint");
    c.images = size(doc, "image");
    // RapidJSON asserts when operator[] is given a missing member, hence the check first. Fixtures
    // sit inside their bodies, so the total is a sum: two bodies with 1 and 3 fixtures give 4.
    if (doc.HasMember("body"))
        for (const auto& b : doc["body"].GetArray()) c.fixtures += size(b, "fixture");
    return c;
}

class SampleScene : public testing::TestWithParam<const char*> {};

TEST_P(SampleScene, LoadsEveryItemOfTheFile) {
    std::string path = std::string(PENDULA_SAMPLE_SCENES) + "/" + GetParam();
    std::string text = readFile(path);
    ASSERT_FALSE(text.empty()) << path;
    Counts expected = countArrays(text);
    // Without this, a file with no bodies would let the comparisons below pass as 0 == 0.
    ASSERT_GT(expected.bodies, 0u);

    std::string error;
    auto scene = engine::RubeScene::fromJson(text, &error);
    ASSERT_TRUE(scene) << error;
    EXPECT_EQ(scene->bodies().size(), expected.bodies);
    EXPECT_EQ(scene->fixtures().size(), expected.fixtures);
    EXPECT_EQ(scene->joints().size(), expected.joints);
    EXPECT_EQ(scene->images().size(), expected.images);
    // The world keeps its own counts, so these two lines catch a body or joint that the scene
    // lists but Box2D never created, or an extra one that the file doesn't have.
    EXPECT_EQ(size_t(scene->world()->GetBodyCount()), expected.bodies);
    EXPECT_EQ(size_t(scene->world()->GetJointCount()), expected.joints);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(scene->warnings().empty()) << scene->warnings().front();
    // One simulated second, with 8 velocity and 3 position iterations a step. Nothing is compared
    // afterwards; the loaded bodies and joints just have to get through the solver.
    for (int i = 0; i < 60; ++i) scene->world()->Step(1.0f / 60.0f, 8, 3);
}

INSTANTIATE_TEST_SUITE_P(Editor, SampleScene,
                         testing::Values("car.json", "car2.json", "customProperties.json", "documentA.json",
                                         "documentA2.json", "dominoTower.json", "images.json", "palm.json",
                                         "rube.json", "tank.json", "truck.json", "walker.json"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name, so the extension is cut off: "car2.json" becomes
                             // "car2".
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

std::unique_ptr<engine::RubeScene> loadSample(const char* name) {
    std::string error;
    auto scene = engine::RubeScene::fromFile(std::string(PENDULA_SAMPLE_SCENES) + "/" + name, &error);
    // ASSERT macros need a function returning void, so this one only records the failure and may
    // return null. Callers must assert on the result before using it.
    EXPECT_TRUE(scene) << error;
    return scene;
}

// Figures read off the files by hand.
TEST(SampleSceneDetails, RubeSceneHasItsJointsAndLastBody) {
    auto scene = loadSample("rube.json");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->bodies().size(), 49u);
    EXPECT_EQ(scene->joints().size(), 21u);
    EXPECT_TRUE(scene->images().empty());
    int revolute = 0, prismatic = 0, distance = 0;
    for (b2Joint* j : scene->joints()) {
        revolute += j->GetType() == e_revoluteJoint;
        prismatic += j->GetType() == e_prismaticJoint;
        distance += j->GetType() == e_distanceJoint;
    }
    // Each comparison above adds 0 or 1. 19 + 1 + 1 makes the 21 joints, so no joint is of another
    // type.
    EXPECT_EQ(revolute, 19);
    EXPECT_EQ(prismatic, 1);
    EXPECT_EQ(distance, 1);
    EXPECT_EQ(scene->nameOf(scene->bodies().back()), "dynamicbody19");
    EXPECT_EQ(scene->joints().back()->GetBodyB(), scene->bodies().back());
}

TEST(SampleSceneDetails, ImagesSceneHasAttachedImagesAndABackground) {
    auto scene = loadSample("images.json");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->images().size(), 10u);
    int attached = 0;
    const engine::SceneImage* background = nullptr;
    for (const engine::SceneImage& image : scene->images()) {
        if (image.body) {
            ++attached;
            // bodyIndex must point into bodies() at the same body as the pointer; it is checked
            // only for images that have one.
            EXPECT_EQ(scene->bodies()[size_t(image.bodyIndex)], image.body);
        } else {
            background = &image;
        }
        EXPECT_FLOAT_EQ(image.aspectScale, 1.0f) << "older export without aspectScale";
        EXPECT_EQ(image.colorTint, engine::Color4B(255, 255, 255, 255));
    }
    // With 9 of the 10 images attached, exactly one took the else branch, so background is not
    // merely the last of several.
    EXPECT_EQ(attached, 9);
    ASSERT_TRUE(background);
    EXPECT_FLOAT_EQ(background->scale, 20.0f);
    for (b2Joint* j : scene->joints()) EXPECT_EQ(j->GetType(), e_wheelJoint);
}

TEST(SampleSceneDetails, DocumentA2HasPropertiesAtEveryLevel) {
    auto scene = loadSample("documentA2.json");
    ASSERT_TRUE(scene);
    const engine::CustomProperties& world = scene->worldProperties();
    EXPECT_EQ(world.getInt("int"), 4);
    EXPECT_FLOAT_EQ(world.getFloat("float"), 0.2f);
    EXPECT_EQ(world.getString("string"), "toto");
    EXPECT_TRUE(world.getBool("isCustom"));
    EXPECT_EQ(world.getVec2("vec2"), engine::Vec2(1, 1));
    EXPECT_EQ(scene->propertiesOf(scene->bodies()[0]).getString("nick"), "batman");
    // Fixes the number first, as the loop below would pass on an empty list.
    ASSERT_EQ(scene->fixtures().size(), 3u);
    for (b2Fixture* f : scene->fixtures()) EXPECT_EQ(scene->propertiesOf(f).getInt("int"), 50);
}

TEST(SampleSceneDetails, DamagedBikeIsRefusedWithAReason) {
    std::string error;
    auto scene = engine::RubeScene::fromFile(std::string(PENDULA_SAMPLE_SCENES) + "/bike.json", &error);
    EXPECT_FALSE(scene);
    // Looks for part of the message only, so the rest of its wording is free to change.
    EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
}

}  // namespace
