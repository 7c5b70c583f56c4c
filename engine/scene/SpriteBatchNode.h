#pragma once

#include <string>

#include "engine/scene/Node.h"

namespace engine {

class Texture2D;

// A sprite sheet: a node that holds one texture for the sprites made from it (the ropes take their
// texture from one). It draws nothing itself; its children draw as usual. Main thread only.
class SpriteBatchNode : public Node {
public:
    // A sheet of the image file (found through the search paths); null when it cannot be loaded.
    // Autoreleased.
    static SpriteBatchNode* create(const std::string& file);
    // A sheet of `texture` (retained); null for a null texture. Autoreleased.
    static SpriteBatchNode* createWithTexture(Texture2D* texture);
    ~SpriteBatchNode() override;

    // Borrowed.
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);

private:
    SpriteBatchNode() = default;
    Texture2D* _texture = nullptr;
};

}  // namespace engine
