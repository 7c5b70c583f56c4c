#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Builds small level scenes as RUBE JSON text, one named item at a time, so each test shows the few items
// its rule needs. Bodies are numbered in the order they are added.
class SceneText {
public:
    explicit SceneText(float gravityY = 0.0f) : _gravityY(gravityY) {}

    // The hero ("head" body, main fixture and magnet sensor, three images) at (x, y).
    SceneText& hero(float x, float y) { return racer("head", "headMagnet", "headBody", x, y); }
    // The enemy, likewise.
    SceneText& enemy(float x, float y) { return racer("enemy", "enemyMagnet", "enemyBody", x, y); }

    // An anchor "target_<n>" (n = the number of anchors so far) with its "target" image.
    SceneText& target(float x, float y, bool active = true) {
        const int body = addBody("target_" + std::to_string(_targets++), 0, x, y,
                                 fixture("", "circle", 0.05f, true), active);
        image("target", "img/target.png", body, 0.2f);
        return *this;
    }

    // A static body holding one sensor circle fixture named `name`; with `withImage`, an image of that name.
    SceneText& sensor(const std::string& name, float x, float y, float radius, bool withImage = false) {
        const int body = addBody(name + "Body", 0, x, y, fixture(name, "circle", radius, true));
        if (withImage) image(name, "img/star_item.png", body, radius * 2.0f);
        return *this;
    }

    // A star: a sensor with an image of its name.
    SceneText& star(const std::string& name, float x, float y) { return sensor(name, x, y, 0.2f, true); }

    // A free image (no body).
    SceneText& freeImage(const std::string& name) {
        image(name, "img/planet.png", -1, 1.0f);
        return *this;
    }

    std::string json() const {
        std::string text = "{\"gravity\": {\"x\": 0, \"y\": " + num(_gravityY) +
                           "}, \"allowSleep\": true, \"autoClearForces\": true, \"warmStarting\": true, "
                           "\"continuousPhysics\": true, \"subStepping\": false, \"velocityIterations\": 8, "
                           "\"positionIterations\": 3, \"stepsPerSecond\": 60, \"body\": [";
        text += join(_bodies) + "], \"image\": [" + join(_images) + "]}";
        return text;
    }

private:
    static std::string num(float v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
        return buffer;
    }
    static std::string join(const std::vector<std::string>& items) {
        std::string out;
        for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
        return out;
    }
    static std::string fixture(const std::string& name, const char*, float radius, bool sensor,
                               float density = 1.0f) {
        return "{\"name\": \"" + name + "\", \"density\": " + num(density) +
               (sensor ? ", \"sensor\": true" : "") +
               ", \"circle\": {\"center\": 0, \"radius\": " + num(radius) + "}}";
    }
    int addBody(const std::string& name, int type, float x, float y, const std::string& fixtures,
                bool active = true) {
        _bodies.push_back("{\"name\": \"" + name + "\", \"type\": " + std::to_string(type) +
                          ", \"position\": {\"x\": " + num(x) + ", \"y\": " + num(y) + "}, \"awake\": true" +
                          (active ? "" : ", \"active\": false") + ", \"fixture\": [" + fixtures + "]}");
        return static_cast<int>(_bodies.size()) - 1;
    }
    void image(const std::string& name, const std::string& file, int body, float scale) {
        _images.push_back(
            "{\"name\": \"" + name + "\", \"file\": \"" + file + "\", \"body\": " + std::to_string(body) +
            ", \"center\": 0, \"scale\": " + num(scale) + ", \"opacity\": 1, \"renderOrder\": 1}");
    }
    SceneText& racer(const std::string& main, const std::string& magnet, const std::string& skin, float x,
                     float y) {
        const int body = addBody(
            main, 2, x, y,
            fixture(main, "circle", 0.15f, false) + ", " + fixture(magnet, "circle", 0.6f, true, 0.0f));
        image(main, "img/head_star.png", body, 0.3f);
        image(skin, "img/skin_0.png", body, 0.3f);
        image(magnet, "img/magnet_aura.png", body, 1.2f);
        return *this;
    }

    float _gravityY;
    int _targets = 0;
    std::vector<std::string> _bodies;
    std::vector<std::string> _images;
};
