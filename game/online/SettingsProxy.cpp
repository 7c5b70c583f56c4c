#include "game/online/SettingsProxy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/StoredSettings.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/util/Utils.h"
#include "protocol/JsonSupport.h"

namespace {

const char* const kMovedKeys[] = {"userUid", "userData", "isMuteMusic", "isMuteSound"};
// Damaged files kept aside at most (the oldest stay; later ones are not kept but not lost either: the
// file is then never written over).
constexpr int kMaxKeptAside = 100;

// The whole file; false when it cannot be read (no permission, a directory, an I/O error).
bool readWhole(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        out.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

// True when something (a file, or anything else that must not be replaced) is at `path`.
bool anythingAt(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// True when `text` is a JSON object: what every settings file this game writes holds.
bool isSettingsText(const std::string& text) {
    rapidjson::Document document;
    return JsonSupport::parse(document, text) && document.IsObject();
}

}  // namespace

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
    if (_unreadable || _inMemory) return false;
    const std::string text = Utils::xxTeaEncrypt(_settings->toJsonString());
    // Without a key there is nothing safe to write; keep the previous file.
    if (text.empty()) return false;
    return engine::FileUtils::getInstance()->writeStringToFile(text, filePath());
}

void SettingsProxy::load() {
    const std::string path = filePath();
    if (!anythingAt(path)) return;
    std::string content;
    if (!readWhole(path, content)) {
        _unreadable = true;
        engine::log("%s cannot be read: it is kept as it is and nothing is saved this run", kFileName);
        return;
    }
    const std::string text = Utils::xxTeaDecrypt(content);
    if (!isSettingsText(text)) {
        if (!putAside(path)) {
            _unreadable = true;
            engine::log("%s is damaged and cannot be put aside: nothing is saved this run", kFileName);
        }
    }
    _settings->fromJsonString(text);
}

bool SettingsProxy::putAside(const std::string& path) {
    for (int n = 1; n <= kMaxKeptAside; ++n) {
        const std::string aside = path + ".damaged-" + std::to_string(n);
        // link() never replaces an existing file, so an earlier kept copy is never lost.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            _keptAside = aside;
            engine::log("%s is damaged: kept as %s", kFileName, aside.substr(aside.rfind('/') + 1).c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void SettingsProxy::keepInMemory() {
    _inMemory = true;
    _settings->setUserUid("");
    _settings->setUserData("");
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

std::string SettingsProxy::getLanguageCode() const {
    return _settings ? _settings->getLanguage() : std::string();
}

void SettingsProxy::storeLanguageCode(const std::string& code) {
    if (!_settings) return;
    _settings->setLanguage(code);
    save();
}

void SettingsProxy::onRegister() {
    // The protected file needs the shared key of the configuration.
    GameConfig::shared();
    // A run pointed at another server keeps that server's account in memory: the stored account is neither
    // sent there nor written over.
    const bool elsewhere = AppServiceWrapper::hasServerOverride();
    _inMemory = elsewhere;
    // Nothing may replace a file this run cannot read, not even the move below.
    std::string probe;
    const std::string path = filePath();
    if (anythingAt(path) && !readWhole(path, probe)) _unreadable = true;
    moveFromDefaultUser();
    load();
    if (elsewhere) keepInMemory();
}

void SettingsProxy::onRemove() {
    save();
}
