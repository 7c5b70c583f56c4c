#pragma once

#include <functional>
#include <string>

namespace engine {
class Node;
}

namespace engine::ui {

class ActionTimeline;
class Text;

// Builds node trees and timelines from layout files (`*.csb`: our JSON layout format, described in
// content/README.md). A file that is missing or is not a layout at all gives null; inside a layout, a
// member of the wrong type or an unknown node type is skipped with a log line naming the file and the node,
// and the rest is built. Nested layout files are loaded in place (a file that includes itself is refused).
// Main thread only.
class LayoutLoader {
public:
    using TextHook = std::function<void(Text*)>;

    // Installs the hook called for every text widget a layout creates, after all its properties from the file
    // are set (the game localizes texts there); replaces the previous hook; an empty one removes it.
    static void setTextWidgetHook(TextHook hook);

    // The tree of `file` (found through the search paths); autoreleased root, or null (logged).
    static Node* createNode(const std::string& file);
    // The same from layout text; `fileName` names it in log lines and for nested files.
    static Node* createNodeFromText(const std::string& text, const std::string& fileName);

    // A fresh timeline with the keyframes of `file` (parsed once per file, then shared); autoreleased, or
    // null when the file is missing or is not a layout. A layout without keyframes gives an empty timeline.
    static ActionTimeline* createTimeline(const std::string& file);
    // The same from layout text (not cached).
    static ActionTimeline* createTimelineFromText(const std::string& text, const std::string& fileName);

    // Forgets the parsed timelines (after layout files changed on disk).
    static void purgeCache();
};

}  // namespace engine::ui
