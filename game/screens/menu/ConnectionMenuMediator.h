#pragma once

#include <string>
#include <vector>

#include "game/core/Mediator.h"

namespace engine {
class Node;
}

// The small waiting screen shown while an opponent is asked for outside the pre-match screen
// ("ConnectionMenu.csb"): its exit button sends "go_to_main_menu". It listens to nothing. Create with new
// (autoreleased; the facade keeps it). Main thread only.
class ConnectionMenuMediator : public Mediator {
public:
    // Registry key.
    static const char* NAME() { return "ConnectionMenuMediator"; }

    ConnectionMenuMediator();
    ~ConnectionMenuMediator() override;

    void onRegister() override;
    void onRemove() override;
    // The loaded layout (borrowed).
    engine::Node* getContent() override { return _content; }

private:
    engine::Node* _content = nullptr;
};
