// Utils::intToDistance lives with the text tables because its unit words come from them.

#include "game/text/TextUtil.h"
#include "game/util/Utils.h"

std::string Utils::intToDistance(int centimetres) {
    if (centimetres <= 0) return std::string();
    TextUtil* texts = TextUtil::getInstance();
    const int kilometres = centimetres / 100000;
    const int metres = (centimetres / 100) % 1000;
    const int rest = centimetres % 100;
    std::string result;
    if (kilometres > 0)
        result += intToStr(kilometres) + " " + texts->makeText("ui", "common", "distance_km") + " ";
    if (metres > 0) result += intToStr(metres) + " " + texts->makeText("ui", "common", "distance_m") + " ";
    if (rest > 0) result += intToStr(rest) + " " + texts->makeText("ui", "common", "distance_sm");
    return result;
}
