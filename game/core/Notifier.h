#pragma once

#include "engine/base/Ref.h"

class Facade;

// What commands, mediators and proxies share: each is autoreleased at construction and keeps the process's
// facade, taken when it is made. The facade installs the way to reach it, so these bases do not include the
// facade that registers and calls them. Main thread only.
class Notifier : public engine::Ref {
public:
    // Returns the process's facade, creating it on first use.
    using FacadeSource = Facade* (*)();
    // Called once by the facade at static initialisation.
    static void installFacadeSource(FacadeSource source);

protected:
    Notifier();
    ~Notifier() override;

    // The facade (borrowed; it outlives every registered notifier).
    Facade* facade;
};
