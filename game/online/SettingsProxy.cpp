#include "game/online/SettingsProxy.h"

#include "engine/io/FileUtils.h"
#include "engine/io/StoredSettings.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/util/Utils.h"

namespace {
const char* const kMovedKeys[] = {"userUid", "userData", "isMuteMusic", "isMuteSound"};
}

SettingsProxy::SettingsProxy() : Proxy(NAME()), _settings(Settings::create()) {
    _settings->retain();
}

SettingsProxy::~SettingsProxy() {
    _settings->release();
}

std::string SettingsProxy::filePath() {
    return engine::FileUtils::getInstance()->getWritablePath() + kFileName;
}

bool SettingsProxy::save() {
    const std::string text = Utils::xxTeaEncrypt(_settings->toJsonString());
    // Without a key there is nothing safe to write; keep the previous file.
    if (text.empty()) return false;
    return engine::FileUtils::getInstance()->writeStringToFile(text, filePath());
}

void SettingsProxy::load() {
    const std::string path = filePath();
    auto* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(path)) return;
    _settings->fromJsonString(Utils::xxTeaDecrypt(files->getStringFromFile(path)));
}

void SettingsProxy::moveFromDefaultUser() {
    auto* stored = engine::StoredSettings::getInstance();
    const std::string uid = Utils::xxTeaDecrypt(stored->getStringForKey("userUid"));
    if (uid.empty()) return;
    _settings->setUserUid(uid);
    _settings->setUserData(Utils::xxTeaDecrypt(stored->getStringForKey("userData")));
    _settings->setMuteMusic(Utils::strToBool(Utils::xxTeaDecrypt(stored->getStringForKey("isMuteMusic"))));
    _settings->setMuteSound(Utils::strToBool(Utils::xxTeaDecrypt(stored->getStringForKey("isMuteSound"))));
    // The old keys go only once the file holds their values, so a failed write loses nothing.
    if (!save()) return;
    for (const char* key : kMovedKeys) stored->deleteValueForKey(key);
}

void SettingsProxy::onRegister() {
    // The protected file needs the shared key of the configuration.
    GameConfig::shared();
    moveFromDefaultUser();
    load();
}

void SettingsProxy::onRemove() {
    save();
}
