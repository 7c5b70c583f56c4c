#pragma once

#include <functional>
#include <string>

#include "engine/scene/RenderCommands.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

class Text;

// What a text field reports to its event callback.
enum class TextFieldEvent { AttachWithIME, DetachWithIME, InsertText, DeleteBackward };

// An editable one-line text: attached to the keyboard it receives typed text (`insertText`) and deletions
// (`deleteBackward`) from the platform, and reports each to its callback. At most one field is attached at
// a time. Shows its placeholder while empty; centred both ways by default. A tap on a touch-enabled field
// attaches it. Main thread only.
class TextField : public Widget {
public:
    using EventCallback = std::function<void(Ref* sender, TextFieldEvent event)>;

    // An empty field with `placeholder`, in `font` at `size` points. Autoreleased.
    static TextField* create(const std::string& placeholder = "", const std::string& font = "",
                             float size = 24.0f);
    ~TextField() override;

    // The field the keyboard types into (borrowed), or null.
    static TextField* getAttached();

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return _placeholder; }
    void setPlaceHolderColor(const Color4B& color) { _placeholderColor = color; }
    void setTextColor(const Color4B& color) { _textColor = color; }
    void setFontName(const std::string& font);
    void setFontSize(float size);
    // A limit in characters (code points); 0 means none.
    void setMaxLength(size_t length) { _maxLength = length; }
    size_t getMaxLength() const { return _maxLength; }
    void setTextHorizontalAlignment(TextHAlign align) { _hAlign = align; }
    void setTextVerticalAlignment(TextVAlign align) { _vAlign = align; }

    // Replaces the event callback.
    void addEventListener(EventCallback callback) { _callback = std::move(callback); }

    // Becomes the keyboard's field (detaching another) and reports AttachWithIME.
    void attachWithIME();
    // Stops receiving the keyboard and reports DetachWithIME; nothing when not attached.
    void detachWithIME();
    bool isAttachedWithIME() const { return getAttached() == this; }

    // From the platform: appends typed UTF-8 text (cut to the length limit) and reports InsertText;
    // a newline ends the editing instead (detach).
    void insertText(const std::string& text);
    // From the platform: removes the last character and reports DeleteBackward; nothing when empty.
    void deleteBackward();

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    TextField();
    void onTouchEnded(Touch* touch) override;

private:
    void report(TextFieldEvent event);

    std::string _text;
    std::string _placeholder;
    Color4B _textColor{255, 255, 255, 255};
    Color4B _placeholderColor{160, 160, 180, 255};
    size_t _maxLength = 0;
    TextHAlign _hAlign = TextHAlign::Center;
    TextVAlign _vAlign = TextVAlign::Center;
    Text* _label;  // retained, drawn in the field's place; not a child
    EventCallback _callback;
};

}  // namespace engine::ui
