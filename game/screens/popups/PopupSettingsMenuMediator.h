#pragma once

#include <string>

#include "engine/ui/TextField.h"
#include "game/screens/popups/PopupMenuMediator.h"
#include "game/screens/widgets/SpriteButton.h"

class BubbleWidget;
class SettingsProxy;
class UserDataProxy;
namespace engine {
class DrawNode;
}
namespace engine::ui {
class Text;
}

// The settings popup (id 4, "SettingsMenu.csb"): music and sound switches (applied at once and stored), the
// language button stepping through the text tables and re-localising every label on screen, the help button
// that restarts the menu tour, the automatic rope switch, the social and game-service sign-ins (disabled where
// the platform has no such service), and the player name: a tap on it starts an edit through the keyboard;
// ending the edit asks the server to rename ("1281"), a taken name comes back as "3281" and is explained in a
// bubble. Names that break the rules of PlayerName are refused on screen and never sent. Create with new
// (autoreleased; the facade keeps it). Main thread only.
class PopupSettingsMenuMediator : public PopupMenuMediator {
public:
    static const char* NAME() { return "PopupSettingsMenuMediator"; }
    // Its layout.
    static constexpr const char* kLayout = "SettingsMenu.csb";

    PopupSettingsMenuMediator();
    ~PopupSettingsMenuMediator() override;

    void onRegister() override;
    void onRemove() override;
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // Refreshes the music, language, sound, social and game-service icons and saves the settings file.
    void updateButtons();
    // The name field's events while editing: typed text is checked and shown, or undone with a reason.
    void textFieldEvent(engine::Ref* sender, engine::ui::TextFieldEvent event);
    // Starts editing the name (nothing when already editing).
    void startEdit();
    // Shows the text cursor after the name while it is edited, hides it otherwise.
    void placeCursor();
    // Ends the edit: a changed, acceptable name is sent for renaming; otherwise the profile's name returns.
    void cancelEdit();
    bool isEditing() const { return _editing; }

    // The button actions, as a tap runs them.
    void toggleMusic();
    void toggleSound();
    void nextLanguage();
    void toggleAutoRope();
    // Sets the rope switch's caption to what the mode `autoRope` does.
    void showRopeMode(bool autoRope);
    void showHelp();

    // Re-applies the text of every label under `root` (borrowed) that names its text in the tables.
    static void relocalize(engine::Node* root);
    // Whether `text` fits the name label on one line of its set width.
    bool fitsNameLabel(const std::string& text) const;

    // Parts of the layout (borrowed).
    engine::ui::Text* getNameLabel() const { return _nameLabel; }
    engine::ui::TextField* getNameField() const { return _nameField; }
    // The bubble shown last by this popup while it is still on screen (borrowed), or null.
    BubbleWidget* getBubble() const;

private:
    void installButton(const char* name, void (PopupSettingsMenuMediator::*action)());
    void showBubble(const std::string& text);
    void refuse(const char* key);
    std::string profileName() const;
    void setIcon(const char* button, const std::string& frame);
    void sendName(const std::string& name);

    UserDataProxy* _profile = nullptr;
    SettingsProxy* _settings = nullptr;
    engine::ui::TextField* _nameField = nullptr;
    engine::ui::Text* _nameLabel = nullptr;
    engine::Node* _editFinish = nullptr;
    engine::Node* _pencil = nullptr;
    engine::DrawNode* _cursor = nullptr;  // a child of the name label
    bool _refusedInEdit = false;          // a refusal was shown during the edit under way
    engine::Node* _ropeMark = nullptr;
    engine::ui::Text* _ropeHint = nullptr;
    BubbleWidget* _bubble = nullptr;  // retained while held
    bool _editing = false;
    bool _ropeAtOpen = true;
    float _nameWidth = 0.0f;
};
