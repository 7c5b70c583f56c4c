// Settings file text: as the protected file (Base64, XXTEA) and as the JSON inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/Ref.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/util/Utils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    GameConfig config;
    config.loadFromText("{\"sharedKey\":\"fuzz-Shared-Key\"}");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const std::string& json : {Utils::xxTeaDecrypt(input), input}) {
        Settings* settings = Settings::create();
        settings->fromJsonString(json);
        // What the game writes must read back to the same record and the same protected bytes.
        const std::string written = settings->toJsonString();
        Settings* again = Settings::create();
        again->fromJsonString(Utils::xxTeaDecrypt(Utils::xxTeaEncrypt(written)));
        if (again->toJsonString() != written) std::abort();
    }
    engine::AutoreleasePool::shared().drain();
    return 0;
}
