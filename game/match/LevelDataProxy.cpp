#include "game/match/LevelDataProxy.h"

#include "engine/io/FileUtils.h"
#include "game/match/StampData.h"
#include "game/online/UserWorldData.h"
#include "game/util/Utils.h"

LevelDataProxy::LevelDataProxy() : Proxy(NAME()) {}

LevelDataProxy::~LevelDataProxy() {
    if (_enemyStampData) _enemyStampData->release();
    if (_enemyWorldData) _enemyWorldData->release();
}

void LevelDataProxy::setEnemyStampData(StampData* run) {
    engine::assignRetained(_enemyStampData, run);
}

void LevelDataProxy::removeEnemyStampData() {
    setEnemyStampData(nullptr);
}

void LevelDataProxy::setEnemyWorldData(UserWorldData* worldData) {
    engine::assignRetained(_enemyWorldData, worldData);
}

std::string LevelDataProxy::localFilePath(int level) {
    return engine::FileUtils::getInstance()->getWritablePath() + "stamp_" + Utils::intToStr(level) + ".txt";
}

bool LevelDataProxy::saveLocalStampData(StampData* run, int level) {
    if (!run) return false;
    const std::string packed = Utils::compress_string(run->toJsonText(), kCompressionLevel);
    if (packed.empty()) return false;
    return engine::FileUtils::getInstance()->writeStringToFile(packed, localFilePath(level));
}

void LevelDataProxy::setLocalEnemyStampData(int level) {
    const std::string path = localFilePath(level);
    auto* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(path)) return;
    const std::string packed = files->getStringFromFile(path);
    auto* run = StampData::create();
    run->fromJsonText(Utils::decompress_string(packed.data(), packed.size()));
    setEnemyStampData(run);
}
