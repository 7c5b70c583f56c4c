#pragma once

#include "game/core/Notifier.h"

// A long-lived data service looked up by name. Create with new: autoreleased at construction, kept alive
// by the facade's proxy registry. Main thread only.
class Proxy : public Notifier {
public:
    // Registry key of the base class.
    static const char* NAME() { return "Proxy"; }

    Proxy();
    // `name` is stored as given and must outlive the proxy (subclasses pass their NAME()).
    explicit Proxy(const char* name);
    ~Proxy() override;

    // Loads the service's data; called by `Facade::initProxyData`. The base does nothing.
    virtual void initData();
    // Called by the facade before the proxy is stored (so it is not yet retrievable). The base does nothing.
    virtual void onRegister();
    // Called by the facade before the proxy leaves the registry. The base does nothing.
    virtual void onRemove();

    // The registry key.
    const char* getName() const { return _name; }

protected:
    const char* _name;
};
