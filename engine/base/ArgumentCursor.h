#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

// Walks a program's command-line arguments in order; an option's value is the argument after it. The
// arguments are borrowed and must outlive the cursor.
class ArgumentCursor {
public:
    explicit ArgumentCursor(const std::vector<std::string>& args, size_t first = 0) : _args(args), _next(first) {}

    // Moves to the next argument; false when none is left.
    bool next() {
        if (_next >= _args.size()) return false;
        _current = _next++;
        return true;
    }
    const std::string& current() const { return _args[_current]; }
    // Takes the argument after the current one as its value; false, taking nothing, when there is none.
    bool value(std::string& out) {
        if (_next >= _args.size()) return false;
        out = _args[_next++];
        return true;
    }

private:
    const std::vector<std::string>& _args;
    size_t _next;
    size_t _current = 0;
};

}  // namespace engine
