/*
 * Connects the settings layout to the stored settings, the profile and the sign-in services. Each
 * toggle changes the `Settings` object first, then the running sound or the caption, and
 * `updateButtons` redraws the icons and saves. The larger part is the name edit: `startEdit` opens
 * it, `textFieldEvent` checks each change and mirrors the text field into the visible label, and
 * `cancelEdit` is the single way it is completed, by storing the name or restoring the profile's.
 * `_editing` guards these steps and decides where key presses and profile updates go.
 */
#include "game/screens/popups/PopupSettingsMenuMediator.h"

#include "engine/base/Values.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMetrics.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/online/FacebookProxy.h"
#include "game/online/GameServices.h"
#include "game/online/OnlineNotes.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PlayerName.h"
#include "game/screens/sound/SoundMediator.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextPreprocessor.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"
#include "protocol/UserData.h"

namespace {

// Key codes that end a name edit: back, return, keypad enter, enter.
constexpr int kEndEditKeys[] = {6, 10, 35, 164};

}  // namespace

PopupSettingsMenuMediator::PopupSettingsMenuMediator() : PopupMenuMediator(NAME(), kLayout) {}

PopupSettingsMenuMediator::~PopupSettingsMenuMediator() {
    // The bubble is retained by `showBubble`, and this gives back the last reference taken there.
    if (_bubble) _bubble->release();
}

void PopupSettingsMenuMediator::onRegister() {
    engine::Node* content = loadContent();
    _profile = dynamic_cast<UserDataProxy*>(facade->retrieveProxy(UserDataProxy::NAME()));
    _settings = dynamic_cast<SettingsProxy*>(facade->retrieveProxy(SettingsProxy::NAME()));

    _editFinish = findNode(content, "panelEditFinish");
    // While visible, during an edit, this panel turns a tap on it into the end of the edit. It
    // stays hidden otherwise, so it does not take taps meant for the buttons.
    if (auto* finish = dynamic_cast<engine::ui::Widget*>(_editFinish)) {
        finish->setTouchEnabled(true);
        finish->addTouchEventListener([this](engine::Ref*, engine::ui::TouchEventType type) {
            if (type == engine::ui::TouchEventType::Ended) cancelEdit();
        });
    }
    if (_editFinish) _editFinish->setVisible(false);

    if (engine::Node* nameBack = findNode(content, "nameEditBack")) {
        nameBack->setCascadeOpacityEnabled(false);
        SpriteButton(nameBack).addTouchEventListener(
            [this](engine::Ref*, engine::ui::TouchEventType type) {
                if (type == engine::ui::TouchEventType::Ended) startEdit();
            },
            false, false);
    }
    _nameField = dynamic_cast<engine::ui::TextField*>(findNode(content, "nameEdit"));
    if (_nameField) {
        _nameField->setMaxLength(0);
        _nameField->setTextHorizontalAlignment(engine::TextHAlign::Center);
        _nameField->setTextVerticalAlignment(engine::TextVAlign::Center);
        // The listener captures this popup, so `onRemove` must clear it.
        _nameField->addEventListener(
            [this](engine::Ref* sender, engine::ui::TextFieldEvent event) { textFieldEvent(sender, event); });
    }
    installButton("music", &PopupSettingsMenuMediator::toggleMusic);
    installButton("language", &PopupSettingsMenuMediator::nextLanguage);
    installButton("help", &PopupSettingsMenuMediator::showHelp);
    installButton("sound", &PopupSettingsMenuMediator::toggleSound);
    installButton("rope_control", &PopupSettingsMenuMediator::toggleAutoRope);
    // The desktop has neither service: the buttons are shown disabled rather than pretending to sign in.
    FacebookProxy* social = dynamic_cast<FacebookProxy*>(facade->retrieveProxy(FacebookProxy::NAME()));
    if (engine::Node* fb = findNode(content, "fb")) {
        SpriteButton button(fb);
        // Captures the proxy and not the popup, and checks it at the tap because the proxy may not
        // have been found.
        button.addTouchEventListener(
            [social](engine::Ref*, engine::ui::TouchEventType type) {
                if (type == engine::ui::TouchEventType::Ended && social) social->login();
            },
            true, false);
        button.setEnabled(social && social->isAvailable());
    }
    if (engine::Node* gp = findNode(content, "gp")) {
        SpriteButton button(gp);
        UserDataProxy* profile = _profile;
        button.addTouchEventListener(
            [profile](engine::Ref*, engine::ui::TouchEventType type) {
                if (type == engine::ui::TouchEventType::Ended && profile) profile->signIn();
            },
            true, false);
        // Enabling depends on the platform service, while the icon set in `updateButtons` depends
        // on the profile being signed in; the two can differ.
        button.setEnabled(GameServices::getInstance()->isAvailable());
    }
    if (engine::Node* rope = findNode(content, "rope_control")) _ropeMark = rope->getChildByName("v");
    if (_settings) _ropeAtOpen = _settings->getSettings()->isAutoRope();
    if (_ropeMark) _ropeMark->setVisible(_ropeAtOpen);
    _ropeHint = dynamic_cast<engine::ui::Text*>(findNode(content, "ropeHint"));
    // Brings the caption into line with the stored switch at opening, not just after the first
    // tap.
    showRopeMode(_ropeAtOpen);
    _nameLabel = dynamic_cast<engine::ui::Text*>(findNode(content, "nameLabel"));
    if (_nameLabel) {
        // The width the layout gives the label is the room a name has.
        _nameWidth = _nameLabel->getContentSize().width;
        _nameLabel->setString(profileName());
        // The text cursor: a bar after the last letter, shown while the name is edited.
        _cursor = engine::DrawNode::create();
        const float height = _nameLabel->getFontSize();
        // The bar is 3 wide and centred on its own origin: with a font size of 40 it reaches from
        // −20 to 20, so `placeCursor` can set it at the middle of the line.
        _cursor->drawSolidRect({0, -height / 2}, {3, height / 2}, engine::Color4F(1, 1, 1, 1));
        _cursor->setName("cursor");
        _cursor->setVisible(false);
        // As a child of the label it is placed in the label's coordinates and goes with it.
        _nameLabel->addChild(_cursor);
    }
    _pencil = findNode(content, "pencil");
    if (_pencil) _pencil->setGlobalZOrder(100);

    updateButtons();
    Utils::doLayout(content);
}

void PopupSettingsMenuMediator::onRemove() {
    if (_editing && _nameField) {
        // Cleared before the keyboard is detached: the detach event would otherwise run
        // `cancelEdit` and store or refuse a name while the popup is going down. An edit still
        // open at this point is therefore not stored.
        _editing = false;
        _nameField->detachWithIME();
    }
    if (_nameField) _nameField->addEventListener(nullptr);
    if (auto* finish = dynamic_cast<engine::ui::Widget*>(_editFinish)) finish->addTouchEventListener(nullptr);
    // The rope switch is not written at each tap; a changed one is stored when the popup goes.
    if (_settings && _settings->getSettings()->isAutoRope() != _ropeAtOpen) _settings->save();
    for (const char* name : {"nameEditBack", "music", "language", "help", "sound", "fb", "gp", "rope_control"})
        if (engine::Node* node = findNode(_content, name)) SpriteButton(node).removeAllEventsListeners();
    // Last, because the base releases the content and clears `_content`, in which the loop above
    // still looks for the buttons.
    PopupMenuMediator::onRemove();
}

// Ties a button to a member function without arguments, called when the touch ends. A layout
// without that button is accepted and simply lacks the function.
void PopupSettingsMenuMediator::installButton(const char* name, void (PopupSettingsMenuMediator::*action)()) {
    engine::Node* node = findNode(_content, name);
    if (!node) return;
    SpriteButton(node).addTouchEventListener(
        [this, action](engine::Ref*, engine::ui::TouchEventType type) {
            if (type == engine::ui::TouchEventType::Ended) (this->*action)();
        },
        true, false);
}

std::string PopupSettingsMenuMediator::profileName() const {
    // Empty both when there is no profile and when its name is empty; callers can use the result
    // without a check.
    return _profile && _profile->getUserData() ? _profile->getUserData()->getName() : std::string();
}

void PopupSettingsMenuMediator::setIcon(const char* button, const std::string& frame) {
    engine::Node* node = findNode(_content, button);
    auto* icon = dynamic_cast<engine::Sprite*>(node ? node->getChildByName("icon") : nullptr);
    if (!icon) return;
    // An unknown frame name leaves the present picture in place.
    if (engine::SpriteFrame* picture = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame))
        icon->setSpriteFrame(picture);
}

// Redraws all icons from the current state instead of the one that changed, so callers need not
// say what they touched. It also saves the settings, which means the call at opening writes them
// too.
void PopupSettingsMenuMediator::updateButtons() {
    Settings* settings = _settings ? _settings->getSettings() : nullptr;
    if (settings) {
        setIcon("music", settings->isMuteMusic() ? "img/music_off.png" : "img/music.png");
        setIcon("language", "img/lang_" + TextUtil::getInstance()->getLanguageCode() + ".png");
        setIcon("sound", settings->isMuteSound() ? "img/sound_off.png" : "img/sound.png");
        _settings->save();
    }
    auto* social = dynamic_cast<FacebookProxy*>(facade->retrieveProxy(FacebookProxy::NAME()));
    setIcon("fb", social && social->isLoggedIn() ? "img/fb.png" : "img/fb_off.png");
    setIcon("gp", _profile && _profile->isSignedIn() ? "img/gp.png" : "img/gp_off.png");
}

void PopupSettingsMenuMediator::toggleMusic() {
    if (!_settings) return;
    Settings* settings = _settings->getSettings();
    // The setting is flipped first and then passed on, so the sound mediator receives the stored
    // value. When that mediator is absent the choice is still kept and saved.
    settings->setMuteMusic(!settings->isMuteMusic());
    if (auto* sound = dynamic_cast<SoundMediator*>(facade->retrieveMediator(SoundMediator::NAME())))
        sound->setMuteMusic(settings->isMuteMusic());
    updateButtons();
}

void PopupSettingsMenuMediator::toggleSound() {
    if (!_settings) return;
    Settings* settings = _settings->getSettings();
    settings->setMuteSound(!settings->isMuteSound());
    if (auto* sound = dynamic_cast<SoundMediator*>(facade->retrieveMediator(SoundMediator::NAME())))
        sound->setMuteSound(settings->isMuteSound());
    updateButtons();
}

void PopupSettingsMenuMediator::nextLanguage() {
    // Must come before everything below, since the icon and all the texts are made from the
    // language now current.
    TextUtil::getInstance()->setNextLanguageCode();
    updateButtons();
    if (auto* menu = dynamic_cast<MainMenuMediator*>(facade->retrieveMediator(MainMenuMediator::NAME())))
        menu->updateLabels();
    if (auto* curtain =
            dynamic_cast<LoadingScreenMediator*>(facade->retrieveMediator(LoadingScreenMediator::NAME())))
        curtain->updateLabels();
    relocalize(BubbleWidget::getMainScene());
    // The popup's own content is translated by itself, so its labels do not depend on being found
    // under the main scene.
    relocalize(_content);
}

// Walks all nodes below `root` and remakes the labels whose custom property holds a "T[" template.
// Labels without one, whose text was set directly, keep their text. The callback returns false so
// that the walk goes on to the next node.
void PopupSettingsMenuMediator::relocalize(engine::Node* root) {
    if (!root) return;
    TextUtil* texts = TextUtil::getInstance();
    root->enumerateChildren("//.+", [texts](engine::Node* node) {
        auto* label = dynamic_cast<engine::ui::Text*>(node);
        if (label && label->getCustomProperty().find("T[") != std::string::npos) texts->makeText(label);
        return false;
    });
}

void PopupSettingsMenuMediator::toggleAutoRope() {
    if (!_settings) return;
    Settings* settings = _settings->getSettings();
    settings->setAutoRope(!settings->isAutoRope());
    if (_ropeMark) _ropeMark->setVisible(settings->isAutoRope());
    // Unlike the other toggles this one does not go through `updateButtons`, so the mark and the
    // caption are refreshed here.
    showRopeMode(settings->isAutoRope());
}

void PopupSettingsMenuMediator::showRopeMode(bool autoRope) {
    // The caption's text picks its sentence by the property.
    TextPreprocessor::setProperty("auto_rope", std::string(autoRope ? "true" : "false"));
    if (_ropeHint) TextUtil::getInstance()->makeText(_ropeHint);
}

void PopupSettingsMenuMediator::showHelp() {
    // The close comes before the tutorial is asked for, so this popup is already on its way out
    // when the tutorial starts.
    facade->sendNotification(ScreenNotes::kCloseAllPopupMenu);
    facade->sendNotification(ScreenNotes::kRunMenuTutorial);
}

// Measures the text at the label's own font and size against the layout's width. With no label
// there is no limit to apply, so every text fits.
bool PopupSettingsMenuMediator::fitsNameLabel(const std::string& text) const {
    if (!_nameLabel) return true;
    // Spaces are measured as the widest digit so that a name of spaces cannot slip past the width.
    std::string measured = text;
    for (char& c : measured)
        if (c == ' ') c = '1';
    // "A B" is measured as "A1B"; the text itself is not altered.
    const float width = engine::ui::TextMetrics::lineWidth(_nameLabel->getFontName(), _nameLabel->getFontSize(),
                                                           measured);
    return width <= _nameWidth;
}

// A bubble that has lost its parent has left the screen and counts as none. The reference held by
// the popup is what makes asking it for its parent possible at that point.
BubbleWidget* PopupSettingsMenuMediator::getBubble() const {
    return _bubble && _bubble->getParent() ? _bubble : nullptr;
}

void PopupSettingsMenuMediator::showBubble(const std::string& text) {
    // A bubble still on screen gets the new text, so repeated refusals do not pile up bubbles over
    // the name.
    if (BubbleWidget* shown = getBubble()) {
        shown->setText(text);
        return;
    }
    if (_bubble) _bubble->release();
    _bubble = BubbleWidget::create(_nameLabel, text, {0, 0});
    if (_bubble) _bubble->retain();
}

void PopupSettingsMenuMediator::refuse(const char* key) {
    // Tells `cancelEdit` that this edit has already explained a refusal. Refusals made by
    // `cancelEdit` itself are not counted, as `_editing` is false by then.
    if (_editing) _refusedInEdit = true;
    showBubble(TextUtil::getInstance()->makeText(key));
}

void PopupSettingsMenuMediator::startEdit() {
    if (_editing || !_nameField || !_nameLabel) return;
    _editing = true;
    _refusedInEdit = false;
    if (_pencil) _pencil->setVisible(false);
    _nameField->attachWithIME();
    // The edit starts from the text on screen, so the hidden field and the label agree before the
    // first letter.
    _nameField->setString(_nameLabel->getString());
    if (_editFinish) _editFinish->setVisible(true);
    placeCursor();
}

void PopupSettingsMenuMediator::placeCursor() {
    if (!_cursor || !_nameLabel) return;
    _cursor->setVisible(_editing);
    // The label centres its line in its box.
    const engine::Size box = _nameLabel->getContentSize();
    const float width = _nameLabel->getString().empty() ? 0.0f : _nameLabel->getRenderedSize().width;
    _cursor->setPosition({box.width / 2 + width / 2 + 2, box.height / 2});
}

void PopupSettingsMenuMediator::textFieldEvent(engine::Ref*, engine::ui::TextFieldEvent event) {
    if (!_editing || !_nameField || !_nameLabel) return;
    using Event = engine::ui::TextFieldEvent;
    if (event == Event::InsertText) {
        // The label still holds the text from before this event, which makes it the value to fall
        // back on.
        const std::string old = _nameLabel->getString();
        const std::string typed = _nameField->getString();
        PlayerName::Problem problem = PlayerName::checkTyped(typed);
        // The width is tested only for a text that passes the other rules, so the message names
        // the first problem found.
        if (problem == PlayerName::Problem::None && !fitsNameLabel(typed)) problem = PlayerName::Problem::TooLong;
        if (problem != PlayerName::Problem::None) {
            // The old text is put back only if it would pass itself. If a profile name already
            // breaks a rule or is too wide, restoring it would refuse every further letter, so
            // both field and label are emptied and the player can start afresh.
            const bool oldFits = PlayerName::checkTyped(old) == PlayerName::Problem::None && fitsNameLabel(old);
            _nameField->setString(oldFits ? old : std::string());
            _nameLabel->setString(oldFits ? old : std::string());
            refuse(PlayerName::messageKey(problem));
        } else {
            _nameLabel->setString(typed);
        }
        // Sent after a refusal as well, with the text that was kept, so listeners follow what the
        // label shows.
        facade->sendNotification(ScreenNotes::kUpdateName, engine::String::create(_nameLabel->getString()));
        placeCursor();
    } else if (event == Event::DeleteBackward) {
        // Deleting is not checked, so a name may be empty for a while; `checkFinal` judges the
        // result when the edit ends.
        _nameLabel->setString(_nameField->getString());
        facade->sendNotification(ScreenNotes::kUpdateName, engine::String::create(_nameLabel->getString()));
        placeCursor();
    } else if (event == Event::DetachWithIME) {
        // The keyboard went away (a newline, another field): the edit ends with it.
        cancelEdit();
    }
}

// Announces a name without storing it; the profile is changed by `updateName` in `cancelEdit`.
void PopupSettingsMenuMediator::sendName(const std::string& name) {
    facade->sendNotification(ScreenNotes::kUpdateName, engine::String::create(name));
}

void PopupSettingsMenuMediator::cancelEdit() {
    if (!_editing) return;
    // Cleared before the keyboard is detached, because the detach event leads back here through
    // `textFieldEvent`. The second call then ends at the guard, and the name is handled once.
    _editing = false;
    if (_pencil) _pencil->setVisible(true);
    if (_nameField) _nameField->detachWithIME();
    if (_editFinish) _editFinish->setVisible(false);
    placeCursor();
    if (!_nameLabel) return;
    const std::string shown = _nameLabel->getString();
    const std::string name = PlayerName::trimmed(shown);
    const PlayerName::Problem problem = PlayerName::checkFinal(shown);
    // The trimmed name is the one compared and stored, so adding just blanks that trimming removes
    // counts as unchanged and sends nothing to the profile.
    if (problem == PlayerName::Problem::None && name != profileName()) {
        _nameLabel->setString(name);
        sendName(name);
        if (_profile) _profile->updateName(name);
        return;
    }
    // Only an unchanged name goes back silently; anything else that is not sent (an emptied one too) says
    // why, unless a refusal while typing emptied it and has said so already.
    if (problem != PlayerName::Problem::None && !(shown.empty() && _refusedInEdit))
        refuse(PlayerName::messageKey(problem));
    // Reached by an unchanged and by a refused name: label, field and listeners all return to the
    // profile's name, undoing what was announced while typing.
    _nameLabel->setString(profileName());
    if (_nameField) _nameField->setString(profileName());
    sendName(profileName());
}

std::vector<const char*> PopupSettingsMenuMediator::listNotificationInterests() {
    return {OnlineNotes::kUpdatedUserData, ScreenNotes::kCloseAllPopupMenu, ScreenNotes::kClosePopupMenu, ScreenNotes::kKeyPress, "3281"};
}

void PopupSettingsMenuMediator::handleNotification(Notification* notification) {
    const std::string name = notification->getName();
    if (name == OnlineNotes::kUpdatedUserData) {
        // A profile update during an edit must not overwrite what the player is typing;
        // `cancelEdit` reads the profile afresh when it needs it.
        if (_editing) return;
        if (_nameLabel) _nameLabel->setString(profileName());
        if (_nameField) _nameField->setString(profileName());
    } else if (name == ScreenNotes::kKeyPress) {
        auto* key = dynamic_cast<engine::Integer*>(notification->getBody());
        if (!key) return;
        // Outside an edit the keys keep their usual meaning. During one the base does not see
        // them, so the back key (6) ends the edit and leaves the popup open, and a second press
        // closes it.
        if (!_editing) {
            PopupMenuMediator::handleNotification(notification);
            return;
        }
        for (int code : kEndEditKeys)
            if (key->getValue() == code) {
                cancelEdit();
                return;
            }
    } else if (name == "3281") {
        // The name was turned down after it had been put on the label, so the reason is shown and
        // the label returns to the profile's name.
        refuse("ZRK,err,name_exst");
        if (_nameLabel) _nameLabel->setString(profileName());
    } else {
        PopupMenuMediator::handleNotification(notification);
    }
}
