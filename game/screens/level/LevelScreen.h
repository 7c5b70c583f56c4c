#pragma once

class GameLayer;
class Input;
namespace engine {
class Node;
}

// Takes a level screen (a match's or the tutorial's) down: its control panel stops listening, the level
// world `layer` (borrowed, may be null) is cleared, the input state reset, and the layout `content`
// (retained by the screen, may be null) leaves the scene and is released and set to null; the heap's free
// pages go back to the system at the end of the frame. Main thread only.
void closeLevelScreen(engine::Node*& content, GameLayer* layer, Input& input);
