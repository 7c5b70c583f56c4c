/*
 * Edits a UTF-8 string from keyboard input and paints it through a private label. One file-wide
 * pointer records which field has the keyboard; attaching moves it, detaching or destruction
 * clears it. Insertions and deletions work on whole code points and then pass through `report`,
 * while `setString` changes the text silently. The label is brought up to date in `draw`, so the
 * setters for text and colours need not touch it.
 */
#include "engine/ui/TextField.h"

#include "engine/event/Touch.h"
#include "engine/ui/Text.h"

namespace engine::ui {

namespace {

TextField* attachedField = nullptr;

size_t codePoints(const std::string& text) {
    size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts a two-byte "é" once.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// The first `count` code points of `text`.
std::string firstCodePoints(const std::string& text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The cut falls just before the first byte of the next code point, so no character is
            // split. For "aéb" and a count of 2 it happens at byte 3, giving "aé".
            if (seen == count) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

}  // namespace

TextField::TextField() : _label(Text::create()) {
    // The label has no parent to keep it alive, so this reference must last until the destructor.
    _label->retain();
    setAnchorPoint({0.5f, 0.5f});
}

TextField::~TextField() {
    // Clears the pointer directly, without a DetachWithIME event, so no callback receives a field
    // that is being destroyed.
    if (attachedField == this) attachedField = nullptr;
    _label->release();
}

TextField* TextField::create(const std::string& placeholder, const std::string& font, float size) {
    auto* field = new TextField();
    field->autorelease();
    field->_placeholder = placeholder;
    field->setFontName(font);
    field->setFontSize(size);
    field->setTouchEnabled(true);
    return field;
}

TextField* TextField::getAttached() {
    return attachedField;
}

void TextField::setString(const std::string& text) {
    _text = _maxLength > 0 ? firstCodePoints(text, _maxLength) : text;
}

void TextField::setPlaceHolder(const std::string& text) {
    _placeholder = text;
}

void TextField::setFontName(const std::string& font) {
    _label->setFontName(font);
}

void TextField::setFontSize(float size) {
    _label->setFontSize(size);
}

void TextField::report(TextFieldEvent event) {
    if (!_callback) return;
    // The callback may drop the last outside reference to the field or replace `_callback`; the
    // extra reference and the copy keep both alive during the call.
    retain();
    EventCallback callback = _callback;
    callback(this, event);
    release();
}

void TextField::attachWithIME() {
    if (attachedField == this) return;
    // The previous field reports its detachment before this one becomes attached, so listeners see
    // the two events in that order.
    if (attachedField) attachedField->detachWithIME();
    attachedField = this;
    report(TextFieldEvent::AttachWithIME);
}

void TextField::detachWithIME() {
    if (attachedField != this) return;
    // Cleared before reporting, so `isAttachedWithIME` is already false inside the callback.
    attachedField = nullptr;
    report(TextFieldEvent::DetachWithIME);
}

void TextField::insertText(const std::string& text) {
    size_t newline = text.find('\n');
    // Anything after the first newline is dropped: "ab\ncd" appends "ab" and then detaches.
    // Without a newline, `substr` takes the whole text.
    std::string typed = text.substr(0, newline);
    if (_maxLength > 0) {
        size_t have = codePoints(_text);
        // A limit lowered later does not trim existing text, so the length is compared first;
        // otherwise the unsigned subtraction would wrap. With limit 5 and 3 characters present,
        // "abcd" is cut to "ab".
        typed = have >= _maxLength ? std::string() : firstCodePoints(typed, _maxLength - have);
    }
    if (!typed.empty()) {
        _text += typed;
        report(TextFieldEvent::InsertText);
    }
    if (newline != std::string::npos) detachWithIME();
}

void TextField::deleteBackward() {
    if (_text.empty()) return;
    // Steps back over continuation bytes to the lead byte, so a multi-byte character is removed as
    // a whole.
    size_t cut = _text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(_text[cut]) & 0xC0) == 0x80) --cut;
    _text.erase(cut);
    report(TextFieldEvent::DeleteBackward);
}

void TextField::onTouchEnded(Touch* touch) {
    Widget::onTouchEnded(touch);
    if (hitTest(touch->getLocation())) attachWithIME();
}

void TextField::draw(Renderer& renderer, const AffineTransform& transform) {
    bool empty = _text.empty();
    _label->setString(empty ? _placeholder : _text);
    _label->setTextColor(empty ? _placeholderColor : _textColor);
    // Must follow `setString`, whose layout resets the label's content size; the field's box is
    // what the alignment works in.
    _label->setContentSize(getContentSize());
    _label->setTextHorizontalAlignment(_hAlign);
    _label->setTextVerticalAlignment(_vAlign);
    _label->setColor(getDisplayedColor());
    _label->setOpacity(getDisplayedOpacity());
    _label->setGlobalZOrder(getGlobalZOrder());
    _label->draw(renderer, transform);
}

}  // namespace engine::ui
