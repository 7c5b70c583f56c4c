#pragma once

#include <string>
#include <vector>

namespace engine {
class RubeScene;
}

namespace tool {

// Checks a loaded level scene against the level naming conventions (racers, targets, stars, finish,
// score, gate, portals, catapults and the named images) and the mirror symmetry about x = 0 that the
// replay of a mirrored run relies on. Any thread.
class LevelChecker {
public:
    // One line per problem ("missing: ...", "misnamed: ...", "asymmetric: ..."); empty when the level is
    // sound.
    static std::vector<std::string> check(const engine::RubeScene& scene);

    // The name an item on the other side carries: "head"<->"enemy" prefixes, "Hero"<->"Enemy", a final
    // "_A"<->"_B"; any other name is its own mirror.
    static std::string mirrorName(const std::string& name);
};

}  // namespace tool
