/*
 * Sets up the view, search paths and atlases, then shows one scene: a given layout file or a
 * built-in sample. The sample doubles as a check of sprites, glow effects, labels and buttons, and
 * each image that is missing from the atlases is left out without stopping the rest. Its two
 * buttons are linked by a click counter that is shared by the whole process. Launching must
 * prepare the files before it builds a scene, since the scene asks for frames by name.
 */
#include "desktop/SampleApplication.h"

#include <algorithm>

#include "engine/app/Director.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "game/effects/ShaderHelper.h"
#include "game/screens/widgets/SpriteButton.h"
#include "game/util/Utils.h"

using namespace engine;

namespace {

// Lives outside the scene, so building another sample scene does not set it back to 0.
int clicks = 0;

// Builds a button of fixed size with its label inside; the caller still has to name it, add it to
// a scene and give it behaviour. The 30-unit cap insets keep the corners of the image from
// stretching when it is widened to 300 × 90.
ui::ImageView* makeButton(const std::string& frame, const std::string& label, const Vec2& position) {
    ui::ImageView* button = ui::ImageView::create(frame);
    button->setScale9Enabled(true);
    button->setCapInsets(30, 30, 30, 30);
    button->setContentSize(Size(300, 90));
    button->setPosition(position);
    ui::Text* text = ui::Text::create(label, ui::Text::kDefaultFont, 30);
    // Child positions count from the button's own corner, so the size must be set first: 300 × 90
    // puts the label at (150, 45).
    text->setPosition(button->getContentSize().width / 2, button->getContentSize().height / 2);
    text->setName("label");
    button->addChild(text);
    return button;
}

}  // namespace

SampleApplication::SampleApplication(std::string packageDir, std::string layoutFile)
    : _packageDir(std::move(packageDir)), _layoutFile(std::move(layoutFile)) {}

int SampleApplication::clickCount() {
    return clicks;
}

bool SampleApplication::applicationDidFinishLaunching() {
    Director* director = Director::getInstance();
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / 60.0f);
    director->setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
    // Exactly 720 still takes the HD art; only wider frames take FHD.
    bool fhd = director->getFrameSize().width > kHdWidth;
    // FHD images have twice the pixels for the same design size, so a factor of 2 keeps them
    // equally large on screen: 200 pixels of FHD art cover 100 design units.
    director->setContentScaleFactor(fhd ? 2.0f : 1.0f);

    FileUtils* files = FileUtils::getInstance();
    files->setResourceRoot(_packageDir);
    std::string art = fhd ? "FHD/" : "HD/";
    // Added before the atlases are loaded, because those are given by bare names and the chosen
    // art folder is what decides which version is found.
    for (const std::string& path :
         {art, art + "img", std::string("fonts"), std::string("shaders"), std::string("sounds")})
        files->addSearchPath(path);
    for (const char* atlas : {"back.plist", "game.plist", "ui.plist"})
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas);

    Scene* scene = _layoutFile.empty() ? createSampleScene() : createLayoutScene(_layoutFile);
    // With no scene to run, launching fails here and the director is never started.
    if (!scene) return false;
    director->runWithScene(scene);
    return true;
}

void SampleApplication::applicationDidEnterBackground() {
    AudioEngine::getInstance()->pauseAll();
}

void SampleApplication::applicationWillEnterForeground() {
    AudioEngine::getInstance()->resumeAll();
}

Scene* SampleApplication::createLayoutScene(const std::string& layoutFile) {
    Node* layout = ui::LayoutLoader::createNode(layoutFile);
    if (!layout) {
        log("desktop: %s is not a layout that can be shown", layoutFile.c_str());
        return nullptr;
    }
    // Fits the layout to the screen before it joins the scene, so its first frame already shows
    // the final placement.
    Utils::doLayout(layout);
    Scene* scene = Scene::create();
    scene->addChild(layout);
    return scene;
}

Scene* SampleApplication::createSampleScene() {
    Scene* scene = Scene::create();
    Size visible = Director::getInstance()->getVisibleSize();
    ShaderHelper* effects = ShaderHelper::getInstance();

    if (Sprite* back = Sprite::createWithSpriteFrameName("img/back_menu.png")) {
        back->setPosition(visible.width / 2, visible.height / 2);
        Size size = back->getContentSize();
        // The larger ratio makes the image cover the screen, cropping what sticks out. For a 640 ×
        // 960 view and a 500 × 1000 image the ratios are 1.28 and 0.96; 1.28 gives 640 × 1280,
        // while 0.96 would leave gaps at the sides.
        back->setScale(std::max(visible.width / size.width, visible.height / size.height));
        scene->addChild(back);
    }

    ui::Text* title = ui::Text::create("Pendula", ui::Text::kDefaultFont, 72);
    title->enableGlow(Color4B(120, 90, 255, 200));
    title->setPosition(visible.width / 2, visible.height - 120);
    title->setName("title");
    scene->addChild(title);

    struct Glowing {
        const char* frame;
        Vec2 position;
        Color4F color;
    };
    // The three sprites stand 170 apart around x = 320, the middle of the 640-unit design width.
    const Glowing glowing[] = {
        {"img/target.png", Vec2(150, visible.height - 320), Color4F(0.6117647f, 0.14901961f, 1, 1)},
        {"img/skin_0.png", Vec2(320, visible.height - 320), Color4F(0.2f, 1, 0, 1)},
        {"img/enemy_0.png", Vec2(490, visible.height - 320), Color4F(1, 0.2f, 0.2f, 1)},
    };
    for (const Glowing& g : glowing) {
        Sprite* sprite = Sprite::createWithSpriteFrameName(g.frame);
        if (!sprite) continue;
        sprite->setPosition(g.position);
        sprite->setScale(2.0f);
        effects->glowSprite(sprite, g.color, 4.0f, 0.9f);
        scene->addChild(sprite);
    }

    if (Sprite* hole = effects->createBlackHole(1.0f)) {
        hole->setPosition(visible.width / 2, visible.height / 2 - 40);
        hole->setScale(1.6f);
        hole->setName("blackHole");
        scene->addChild(hole);
    }

    // Made before the green button because that button's listener captures it.
    ui::ImageView* toggled = makeButton("img/button_violet.png", "Greyed", Vec2(visible.width / 2, 130));
    toggled->setName("greyButton");
    scene->addChild(toggled);
    // The wrapper is a temporary that ends with this statement; the listener below wraps the same
    // widget again whenever it changes the state.
    SpriteButton(toggled).setEnabled(false);

    ui::ImageView* play = makeButton("img/button_green.png", "Click", Vec2(visible.width / 2, 250));
    play->setName("clickButton");
    scene->addChild(play);
    // The listener holds a plain pointer to the other button. Both are children of the same scene,
    // so removing the grey one alone would leave the pointer dangling.
    SpriteButton(play).addTouchEventListener(
        [toggled](Ref*, ui::TouchEventType type) {
            // One touch reports several stages; counting only its end makes a press count once.
            if (type != ui::TouchEventType::Ended) return;
            ++clicks;
            // Counting from 0, the first click gives 1 and enables the grey button, the second
            // gives 2 and greys it again.
            SpriteButton(toggled).setEnabled(clicks % 2 == 1);
            AudioEngine::getInstance()->play("ui_click.ogg", false, 1.0f);
            log("desktop: the button was clicked (%d)", clicks);
        },
        true, false);
    return scene;
}
