/*
 * Shows the waiting layout and turns a finished tap on its exit button into a request for the main
 * menu; the layout is held from onRegister until onRemove.
 */
#include "game/screens/menu/ConnectionMenuMediator.h"

#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/menu/MenuNodes.h"
#include "game/util/Utils.h"

namespace {
constexpr const char* kLayout = "ConnectionMenu.csb";
}

ConnectionMenuMediator::ConnectionMenuMediator() : Mediator(NAME()) {}

// Releases the layout when onRemove has not; onRemove nulls the pointer, so it is released once.
ConnectionMenuMediator::~ConnectionMenuMediator() {
    if (_content) _content->release();
}

void ConnectionMenuMediator::onRegister() {
    _content = engine::ui::LayoutLoader::createNode(kLayout);
    // An empty node replaces a layout that did not load, so getContent() is not null after
    // registration.
    if (!_content) _content = engine::Node::create();
    _content->retain();
    engine::Node* panel = menu_nodes::find(_content, "panelBack");
    if (auto* exit = dynamic_cast<engine::ui::Widget*>(menu_nodes::child(panel, "exitButton"))) {
        exit->setTouchEnabled(true);
        // Captures nothing, so the listener does not depend on this mediator's lifetime.
        exit->addTouchEventListener([](engine::Ref*, engine::ui::TouchEventType type) {
            if (type == engine::ui::TouchEventType::Ended)
                Facade::getInstance()->sendNotification(ScreenNotes::kGoToMainMenu);
        });
    }
    Utils::doLayout(_content);
}

void ConnectionMenuMediator::onRemove() {
    if (!_content) return;
    _content->removeFromParentAndCleanup(true);
    _content->release();
    _content = nullptr;
}
