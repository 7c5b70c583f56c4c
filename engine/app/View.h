#pragma once

#include <string>

#include "engine/base/Ref.h"

namespace engine {

// The rendering view: the window the game draws into. This plain view has no window (headless runs);
// the desktop backend derives a real one. Its size is the director's frame size. Main thread only.
class View : public Ref {
public:
    // A headless view; autoreleased.
    static View* create(const std::string& title);

    const std::string& getTitle() const { return _title; }
    virtual void setTitle(const std::string& title) { _title = title; }
    // False once the user closed the window.
    virtual bool isOpen() const { return true; }

protected:
    explicit View(std::string title) : _title(std::move(title)) {}

private:
    std::string _title;
};

}  // namespace engine
