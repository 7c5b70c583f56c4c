// Utils::intToDistance lives with the text tables because its unit words come from them.

#include "game/text/TextUtil.h"
#include "game/util/Utils.h"

std::string Utils::intToDistance(int centimetres) {
    if (centimetres <= 0) return std::string();
    TextUtil* texts = TextUtil::getInstance();
    // The unit words take no arguments, so they skip the argument step of makeText.
    auto unit = [texts](const char* key) { return texts->prepare(texts->getText("ui", "common", key)); };
    const int kilometres = centimetres / 100000;
    const int metres = (centimetres / 100) % 1000;
    const int rest = centimetres % 100;
    std::string result;
    if (kilometres > 0) result += intToStr(kilometres) + " " + unit("distance_km") + " ";
    if (metres > 0) result += intToStr(metres) + " " + unit("distance_m") + " ";
    if (rest > 0) result += intToStr(rest) + " " + unit("distance_sm");
    return result;
}
