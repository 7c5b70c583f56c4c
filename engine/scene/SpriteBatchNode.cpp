/*
 * Builds autoreleased sheet nodes around one retained texture, which both factories pass through
 * setTexture and the destructor releases.
 */
#include "engine/scene/SpriteBatchNode.h"

#include "engine/scene/Texture2D.h"
#include "engine/scene/TextureCache.h"

namespace engine {

SpriteBatchNode::~SpriteBatchNode() {
    if (_texture) _texture->release();
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& file) {
    return createWithTexture(TextureCache::getInstance()->addImage(file));
}

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture) {
    if (!texture) return nullptr;
    auto* sheet = new SpriteBatchNode();
    sheet->autorelease();
    sheet->setTexture(texture);
    return sheet;
}

void SpriteBatchNode::setTexture(Texture2D* texture) {
    // A null texture is ignored, so a sheet keeps the one it already holds.
    if (texture) assignRetained(_texture, texture);
}

}  // namespace engine
