/*
 * Collects one frame's triangles and text, then draws them with as few GL calls as their order
 * allows. Between `beginFrame` and `endFrame` the draw methods only append to shared vertex, index
 * and command arrays, each command remembering the clip in force. Text becomes a cached texture on
 * a quad and takes the same path. `endFrame` sorts, batches, uploads and draws the lot, then
 * serves a pending capture, presents, and drops stale text. The GL context must be current from
 * construction to destruction.
 */
#include "engine/render/GLRenderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

#include "engine/app/Director.h"
#include "engine/base/Log.h"
#include "engine/render/GLGeneration.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLTexture.h"
#include "engine/render/TextRasterizer.h"
#include "engine/scene/ProgramCache.h"
#include "engine/scene/ProgramState.h"
#include "engine/scene/ShaderProgram.h"
#include "engine/scene/Texture2D.h"

namespace engine {

namespace {

// A full batch uses indices 0 to 65534.
constexpr size_t kMaxBatchVertices = 65535;  // 16-bit indices
constexpr uint64_t kTextKeepFrames = 120;    // a text texture not drawn for this long is dropped

// Scales a colour channel by alpha, rounding to nearest: 200 at alpha 128 gives (25600 + 127) /
// 255 = 100. At alpha 255 the channel is unchanged.
uint8_t premultiply(uint8_t channel, uint8_t alpha) {
    return static_cast<uint8_t>((channel * alpha + 127) / 255);
}

// Builds the cache key from what shapes the bitmap; a new text property that changes the pixels
// must be added here, or stale textures are reused. The text colour's alpha is left out on
// purpose: drawText applies it as a tint, so a fading label keeps one texture. The scale is
// included, so resizing the window makes sharper or smaller copies.
std::string textKey(const TextCommand& c, float pixelsPerPoint) {
    std::ostringstream key;
    key << c.fontPath << '|' << c.fontSize << '|' << c.lineHeight << '|' << c.boxSize.width << 'x'
        << c.boxSize.height << '|' << int(c.hAlign) << int(c.vAlign) << '|' << int(c.color.r) << ','
        << int(c.color.g) << ',' << int(c.color.b) << '|' << c.outlineSize << ':' << int(c.outlineColor.r)
        << ',' << int(c.outlineColor.g) << ',' << int(c.outlineColor.b) << ',' << int(c.outlineColor.a) << '|'
        << c.glow << ':' << int(c.glowColor.r) << ',' << int(c.glowColor.g) << ',' << int(c.glowColor.b)
        << ',' << int(c.glowColor.a) << '|' << pixelsPerPoint;
    if (c.lines)
        for (const std::string& line : *c.lines) key << '\n' << line;
    return key.str();
}

}  // namespace

GLRenderer::GLRenderer(int framebufferWidth, int framebufferHeight, std::function<void()> present)
    : _fbWidth(framebufferWidth),
      _fbHeight(framebufferHeight),
      _present(std::move(present)),
      _text(std::make_unique<TextRasterizer>()),
      _start(std::chrono::steady_clock::now()) {
    // Comes before any GPU object is made, so that those built for this renderer count as
    // belonging to its context.
    startGLGeneration();
    glGenBuffers(1, &_vertexBuffer);
    glGenBuffers(1, &_indexBuffer);
    // Stands in for a missing texture, so plain coloured triangles use the same textured path and
    // batch together.
    _white = Texture2D::createWithPixels(1, 1, std::vector<uint8_t>{255, 255, 255, 255});
    _white->retain();
}

GLRenderer::~GLRenderer() {
    // Each cached text and the white texture carry one reference taken by this class.
    for (auto& [key, entry] : _texts) entry.texture->release();
    _white->release();
    glDeleteBuffers(1, &_vertexBuffer);
    glDeleteBuffers(1, &_indexBuffer);
}

void GLRenderer::setFramebufferSize(int width, int height) {
    // A window can report a size of 0; at least one pixel keeps the later buffer and scale sums
    // meaningful.
    _fbWidth = std::max(1, width);
    _fbHeight = std::max(1, height);
}

// Converts the director's viewport, measured from the top of the frame, to framebuffer pixels
// measured from the bottom. With a 640x960 frame on a 1280x1920 framebuffer, a view at y = 60 with
// height 840 starts at 1920 - 900 * 2 = 120.
Rect GLRenderer::viewportPixels() const {
    Director* director = Director::getInstance();
    const Size& frame = director->getFrameSize();
    const Rect& view = director->getViewport();
    if (frame.width <= 0 || frame.height <= 0) return Rect(0, 0, float(_fbWidth), float(_fbHeight));
    const float kx = _fbWidth / frame.width, ky = _fbHeight / frame.height;
    // GL counts rows from the bottom.
    return Rect(view.origin.x * kx, _fbHeight - (view.origin.y + view.size.height) * ky, view.size.width * kx,
                view.size.height * ky);
}

// Gives the framebuffer pixels per world unit, the resolution at which text is rasterised: a
// viewport 640 pixels wide showing 320 units gives 2.
float GLRenderer::pixelsPerPoint() const {
    float worldWidth = Director::getInstance()->getWinSize().width;
    return worldWidth > 0 ? viewportPixels().size.width / worldWidth : 1.0f;
}

void GLRenderer::beginFrame() {
    // The frame number also serves as the clock by which cached texts age.
    ++_frame;
    _stats = RenderStats();
    _queue.clear();
    _vertices.clear();
    _indices.clear();
    _clips.clear();
    _clipStack.clear();
}

// Validates a command and copies its geometry, so the caller's arrays need not outlive the call.
// The texture and program state are kept as plain pointers without a retain, so both must stay
// alive until `endFrame`. Indices stay relative to the command's own first vertex until `flush`
// shifts them. Rejected commands still count in the statistics.
void GLRenderer::queue(Texture2D* texture, ProgramState* state, bool grey, BlendMode blend, float globalZ,
                       const Vertex* vertices, size_t vertexCount, const uint16_t* indices,
                       size_t indexCount) {
    ++_stats.commands;
    if (!vertices || vertexCount == 0 || !indices || indexCount < 3 || vertexCount > kMaxBatchVertices)
        return;
    Queued q;
    q.globalZ = globalZ;
    q.texture = texture ? texture : _white;
    q.state = state;
    q.grey = grey;
    q.blend = blend;
    // An index into _clips, or -1 for no clipping. It is fixed now because the stack will have
    // changed by the time the command is drawn.
    q.clip = _clipStack.empty() ? -1 : _clipStack.back();
    q.firstVertex = static_cast<uint32_t>(_vertices.size());
    q.vertexCount = static_cast<uint32_t>(vertexCount);
    q.firstIndex = static_cast<uint32_t>(_indices.size());
    // Drops an incomplete last triangle: 8 indices become 6.
    q.indexCount = static_cast<uint32_t>(indexCount - indexCount % 3);
    _vertices.insert(_vertices.end(), vertices, vertices + vertexCount);
    for (size_t i = 0; i < q.indexCount; ++i) {
        if (indices[i] >= vertexCount) {  // a bad index would read another command's vertices
            // Rolls both arrays back to where this command began, so it is dropped whole and the
            // next one starts at the right offsets.
            _vertices.resize(q.firstVertex);
            _indices.resize(q.firstIndex);
            return;
        }
        _indices.push_back(indices[i]);
    }
    _queue.push_back(q);
}

void GLRenderer::drawTriangles(const TrianglesCommand& command) {
    queue(command.texture, command.programState, false, command.blend, command.globalZOrder, command.vertices,
          command.vertexCount, command.indices, command.indexCount);
}

// Returns the cached texture for this text, or rasterises and caches it. The margin is stored
// beside the texture because a cache hit skips the rasteriser that would supply it.
Texture2D* GLRenderer::textTexture(const TextCommand& command, float& margin) {
    float scale = pixelsPerPoint();
    std::string key = textKey(command, scale);
    auto it = _texts.find(key);
    if (it != _texts.end()) {
        // Marks the text as used this frame, which keeps dropUnusedTexts from releasing it.
        it->second.lastFrame = _frame;
        margin = it->second.margin;
        return it->second.texture;
    }
    RasterImage image;
    if (!_text->rasterize(command, scale, image, margin)) return nullptr;
    Texture2D* texture = Texture2D::createWithPixels(image.width, image.height, std::move(image.rgba));
    if (!texture) return nullptr;
    // The cache's own reference, given back when the entry is dropped or the renderer is
    // destroyed.
    texture->retain();
    _texts.emplace(std::move(key), TextEntry{texture, margin, _frame});
    return texture;
}

void GLRenderer::drawText(const TextCommand& command) {
    if (!command.lines || command.lines->empty() || command.color.a == 0) {
        // `queue` counts the commands that reach it, so the early returns count here to make one
        // per call.
        ++_stats.commands;
        return;
    }
    float margin = 0;
    Texture2D* texture = textTexture(command, margin);
    if (!texture) {
        ++_stats.commands;
        return;
    }
    const AffineTransform& t = command.transform;
    // The quad extends past the box by the margin on every side, matching the bitmap: a 100x40 box
    // with margin 4 runs from (-4, -4) to (104, 44).
    float x0 = -margin, y0 = -margin, x1 = command.boxSize.width + margin,
          y1 = command.boxSize.height + margin;
    // The glyph colours are already in the bitmap, so the tint is white and carries only the
    // alpha.
    Color4B tint(255, 255, 255, command.color.a);
    // The bitmap's first row is its top, so the lower edge of the quad takes v = 1.
    Vertex quad[4] = {{t.apply(Vec2(x0, y0)), tint, Vec2(0, 1)},
                      {t.apply(Vec2(x1, y0)), tint, Vec2(1, 1)},
                      {t.apply(Vec2(x0, y1)), tint, Vec2(0, 0)},
                      {t.apply(Vec2(x1, y1)), tint, Vec2(1, 0)}};
    static const uint16_t kQuad[6] = {0, 1, 2, 3, 2, 1};
    queue(texture, nullptr, command.gray, BlendMode::Alpha, command.globalZOrder, quad, 4, kQuad, 6);
}

// Narrows the new clip to the one around it: 80..150 inside 0..100 leaves 80..100. Rectangles that
// do not meet give a zero size, which hides the content instead of lifting the clip.
void GLRenderer::pushClipRect(const Rect& worldRect) {
    Rect clip = worldRect;
    if (!_clipStack.empty()) {
        const Rect& outer = _clips[_clipStack.back()];
        float x0 = std::max(clip.getMinX(), outer.getMinX()), y0 = std::max(clip.getMinY(), outer.getMinY());
        float x1 = std::min(clip.getMaxX(), outer.getMaxX()), y1 = std::min(clip.getMaxY(), outer.getMaxY());
        clip = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
    }
    // Kept for the whole frame even after the pop, since queued commands refer to it by index.
    _clips.push_back(clip);
    _clipStack.push_back(static_cast<int>(_clips.size() - 1));
}

void GLRenderer::popClipRect() {
    if (!_clipStack.empty()) _clipStack.pop_back();
}

// Builds the program again even if it already has a compiled copy, and replaces that copy only on
// success.
bool GLRenderer::prepareProgram(ShaderProgram& program, std::string& error) {
    std::unique_ptr<GLProgram> built = GLProgram::build(program, error);
    if (!built) return false;
    program.setRenderResource(std::move(built));
    return true;
}

// Turns a world rectangle into a scissor box in framebuffer pixels. Edges round outwards so partly
// covered pixels are kept: at scale 2 with no offset, 10.3..20.2 becomes 20.6..40.4, then 20..41.
void GLRenderer::applyClip(int clip) {
    if (clip < 0) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const Rect& r = _clips[clip];
    Director* director = Director::getInstance();
    Size world = director->getWinSize();
    Vec2 origin = director->getVisibleOrigin();
    const Rect view = viewportPixels();
    float sx = view.size.width / world.width, sy = view.size.height / world.height;
    int x0 = static_cast<int>(std::floor(view.origin.x + (r.getMinX() - origin.x) * sx));
    int y0 = static_cast<int>(std::floor(view.origin.y + (r.getMinY() - origin.y) * sy));
    int x1 = static_cast<int>(std::ceil(view.origin.x + (r.getMaxX() - origin.x) * sx));
    int y1 = static_cast<int>(std::ceil(view.origin.y + (r.getMaxY() - origin.y) * sy));
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

// Selects the program and sets its uniforms and textures for one batch; false means no usable
// program, and the batch is skipped. Grey wins over a custom state, whose uniforms are then
// ignored as well.
bool GLRenderer::bindProgram(const Queued& batch) {
    ShaderProgram* program = nullptr;
    ProgramCache* cache = ProgramCache::getInstance();
    if (batch.grey)
        program = cache->getProgram(ProgramCache::kPositionTextureColorGrey);
    else if (batch.state)
        program = batch.state->getProgram();
    else
        program = cache->getProgram(ProgramCache::kPositionTextureColor);
    GLProgram* gl = program ? GLProgram::from(*program) : nullptr;
    if (!gl) return false;
    glUseProgram(gl->handle());

    Director* director = Director::getInstance();
    Size world = director->getWinSize();
    Vec2 origin = director->getVisibleOrigin();
    // Column-major, with the translation in the last four values. It maps the visible origin to -1
    // and the far edge to +1: with width 320 and origin 20, x = 20 gives 0.125 - 1.125 = -1.
    const float projection[16] = {2.0f / world.width,
                                  0,
                                  0,
                                  0,
                                  0,
                                  2.0f / world.height,
                                  0,
                                  0,
                                  0,
                                  0,
                                  -1,
                                  0,
                                  -1.0f - 2.0f * origin.x / world.width,
                                  -1.0f - 2.0f * origin.y / world.height,
                                  0,
                                  1};
    int location = gl->uniformLocation("u_projection");
    if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, projection);
    if ((location = gl->uniformLocation("u_texture")) >= 0) glUniform1i(location, 0);
    if ((location = gl->uniformLocation("u_time")) >= 0) {
        float t = _clock ? _clock()
                         : std::chrono::duration<float>(std::chrono::steady_clock::now() - _start).count();
        // Four speeds of the same clock: at 5 seconds the shader sees 0.5, 5, 10 and 20.
        glUniform4f(location, t / 10.0f, t, t * 2.0f, t * 4.0f);
    }
    if ((location = gl->uniformLocation("u_textureSize")) >= 0)
        glUniform2f(location, static_cast<float>(batch.texture->getPixelsWide()),
                    static_cast<float>(batch.texture->getPixelsHigh()));

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLTexture::handleFor(*batch.texture));

    // The values are read now, not when the command was queued, so changing a state later in the
    // frame affects everything drawn with it.
    if (batch.state && !batch.grey) {
        // Unit 0 holds the batch's own texture. The count rises only for textures whose uniform
        // the program has, so no unit is wasted on the others.
        int unit = 1;
        for (const auto& [name, uniform] : batch.state->getUniforms()) {
            if ((location = gl->uniformLocation(name)) < 0) continue;
            const float* v = uniform.values;
            switch (uniform.type) {
                case ProgramState::UniformType::Float:
                    glUniform1f(location, v[0]);
                    break;
                case ProgramState::UniformType::Vec2:
                    glUniform2f(location, v[0], v[1]);
                    break;
                case ProgramState::UniformType::Vec4:
                    glUniform4f(location, v[0], v[1], v[2], v[3]);
                    break;
                case ProgramState::UniformType::Texture:
                    glActiveTexture(GL_TEXTURE0 + unit);
                    glBindTexture(GL_TEXTURE_2D, GLTexture::handleFor(*uniform.texture));
                    glUniform1i(location, unit++);
                    glActiveTexture(GL_TEXTURE0);
                    break;
            }
        }
    }
    return true;
}

// Sorts and merges the queue into batches, uploads all geometry once, and then issues one draw per
// batch.
void GLRenderer::flush() {
    std::vector<uint32_t> order(_queue.size());
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so commands of equal depth keep the order in which they were drawn. Sorting indices
    // leaves _queue in place, which matters because the batches point into it.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return _queue[a].globalZ < _queue[b].globalZ; });

    struct Batch {
        const Queued* first;
        uint32_t baseVertex;
        uint32_t vertexCount;
        uint32_t firstIndex;
        uint32_t indexCount;
    };
    std::vector<Batch> batches;
    _gpuVertices.clear();
    _gpuIndices.clear();
    // Lists all that is bound once per batch; any new per-command setting has to be compared here,
    // or commands would be drawn with their neighbour's.
    auto sameState = [](const Queued& a, const Queued& b) {
        return a.texture == b.texture && a.state == b.state && a.grey == b.grey && a.blend == b.blend &&
               a.clip == b.clip;
    };
    for (uint32_t index : order) {
        const Queued& q = _queue[index];
        // Only neighbours in the sorted order merge, so textures A, B, A give three batches.
        // Joining both As would change what covers what.
        if (batches.empty() || !sameState(*batches.back().first, q) ||
            batches.back().vertexCount + q.vertexCount > kMaxBatchVertices)
            batches.push_back(Batch{&q, static_cast<uint32_t>(_gpuVertices.size()), 0,
                                    static_cast<uint32_t>(_gpuIndices.size()), 0});
        Batch& batch = batches.back();
        // Shifts the indices past the vertices already in the batch: after one quad, 0 1 2 3 2 1
        // becomes 4 5 6 7 6 5. This must run before vertexCount grows below.
        for (uint32_t i = 0; i < q.indexCount; ++i)
            _gpuIndices.push_back(static_cast<uint16_t>(_indices[q.firstIndex + i] + batch.vertexCount));
        for (uint32_t i = 0; i < q.vertexCount; ++i) {
            const Vertex& v = _vertices[q.firstVertex + i];
            // Colours are multiplied by alpha here to suit the blend functions below, which do not
            // scale the source.
            uint8_t a = v.color.a;
            _gpuVertices.push_back(GpuVertex{
                v.position.x,
                v.position.y,
                {premultiply(v.color.r, a), premultiply(v.color.g, a), premultiply(v.color.b, a), a},
                v.texCoord.x,
                v.texCoord.y});
        }
        batch.vertexCount += q.vertexCount;
        batch.indexCount += q.indexCount;
    }

    // The clear covers the whole frame (bars included); the world is drawn into the viewport.
    const Rect view = viewportPixels();
    glViewport(static_cast<GLint>(std::lround(view.origin.x)), static_cast<GLint>(std::lround(view.origin.y)),
               static_cast<GLsizei>(std::lround(view.size.width)), static_cast<GLsizei>(std::lround(view.size.height)));
    // glClear obeys the scissor box but not the viewport, so the test must be off to reach the
    // bars.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // An empty frame has still been cleared, so it shows the background and not the previous
    // picture.
    if (batches.empty()) return;

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_gpuVertices.size() * sizeof(GpuVertex)),
                 _gpuVertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_gpuIndices.size() * sizeof(uint16_t)),
                 _gpuIndices.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(GLProgram::kPositionSlot);
    glEnableVertexAttribArray(GLProgram::kTexCoordSlot);
    glEnableVertexAttribArray(GLProgram::kColorSlot);

    for (const Batch& batch : batches) {
        if (!bindProgram(*batch.first)) continue;
        applyClip(batch.first->clip);
        // Both modes add the source as it is; Alpha first dims what lies behind by the source's
        // coverage, while Additive leaves it at full strength.
        if (batch.first->blend == BlendMode::Additive)
            glBlendFunc(GL_ONE, GL_ONE);
        else
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // OpenGL ES 2 has no draw call with a base vertex, so the attribute pointers move to the
        // batch's first vertex instead. That lets indices restart at 0 in each batch and fit 16
        // bits even when the frame has more vertices than that.
        const char* base =
            reinterpret_cast<const char*>(static_cast<uintptr_t>(batch.baseVertex) * sizeof(GpuVertex));
        glVertexAttribPointer(GLProgram::kPositionSlot, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              base + offsetof(GpuVertex, x));
        glVertexAttribPointer(GLProgram::kTexCoordSlot, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              base + offsetof(GpuVertex, u));
        glVertexAttribPointer(GLProgram::kColorSlot, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuVertex),
                              base + offsetof(GpuVertex, rgba));
        // With an index buffer bound, the last argument is a byte offset into it and not an
        // address.
        glDrawElements(
            GL_TRIANGLES, static_cast<GLsizei>(batch.indexCount), GL_UNSIGNED_SHORT,
            reinterpret_cast<const void*>(static_cast<uintptr_t>(batch.firstIndex) * sizeof(uint16_t)));
        ++_stats.drawCalls;
        _stats.vertices += batch.vertexCount;
    }
    glDisable(GL_SCISSOR_TEST);
}

// A text last drawn in frame 10 survives the end of frame 130 and is released at the end of frame
// 131, when its age reaches 121.
void GLRenderer::dropUnusedTexts() {
    for (auto it = _texts.begin(); it != _texts.end();) {
        if (_frame - it->second.lastFrame > kTextKeepFrames) {
            it->second.texture->release();
            it = _texts.erase(it);
        } else {
            ++it;
        }
    }
}

void GLRenderer::endFrame() {
    flush();
    // Runs before the present, because the back buffer's contents are undefined after a swap.
    if (_capture) {
        // Taken out of the member before it runs, so a capture happens once and the callback may
        // ask for another.
        auto callback = std::move(_capture);
        _capture = nullptr;
        callback(readPixels());
    }
    if (_present) _present();
    // A surface whose present is no swap (an offscreen pbuffer) never flushes by itself, and a threaded
    // software driver then keeps every frame's buffers queued: memory grew by about 300 KB a frame.
    glFlush();
    dropUnusedTexts();
    // Keeps the finished frame's totals readable while the next frame counts from zero.
    _lastStats = _stats;
}

// Reads the whole framebuffer and turns it upside down, since GL returns the bottom row first: in
// an image 3 rows high, output row 0 comes from read row 2.
GLRenderer::Image GLRenderer::readPixels() const {
    Image image;
    image.width = _fbWidth;
    image.height = _fbHeight;
    std::vector<uint8_t> bottomUp(static_cast<size_t>(_fbWidth) * _fbHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, _fbWidth, _fbHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.rgba.resize(bottomUp.size());
    size_t row = static_cast<size_t>(_fbWidth) * 4;
    for (int y = 0; y < _fbHeight; ++y)
        std::copy_n(&bottomUp[static_cast<size_t>(_fbHeight - 1 - y) * row], row,
                    &image.rgba[static_cast<size_t>(y) * row]);
    return image;
}

}  // namespace engine
