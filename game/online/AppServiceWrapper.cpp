/*
 * Talks to the game server in two stages: an HTTP login or registration, then a WebSocket that
 * carries compressed commands. The URLs are settled first, in applyUrls, from the configured host,
 * the address file and the override for this run. Results leave as Facade notifications, so
 * callers of loginUser or WSConnect get no return value and have to listen. A successful login
 * does not open the channel by itself; WSConnect is a separate call. A generation number ties each
 * HTTP answer to the connection that asked for it.
 */
#include "game/online/AppServiceWrapper.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/action/CallFunc.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Log.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "engine/io/JsonDepth.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/core/Facade.h"
#include "game/online/GameConfig.h"
#include "game/online/OnlineNotes.h"
#include "game/util/Utils.h"
#include "protocol/CmdData.h"
#include "protocol/JsonSupport.h"

namespace {

// The two paths are appended to the configured host and to an override; URLs from the address file
// are taken whole.
const char kLoginPath[] = "/hollow-finch/login";
const char kChannelPath[] = "/hollow-finch/wsc";
const char kServerFile[] = "server.bin";
const char kDefaultPort[] = "8080";
// The client compresses every envelope at zlib's best level.
constexpr int kCompressionLevel = 9;

// The launcher's override for this run: the two URLs, or empty.
std::string& overrideLogin() {
    // Created on the first call and kept outside the connection, so an override can be set before
    // a connection exists and survives destroyInstance.
    static std::string url;
    return url;
}
std::string& overrideChannel() {
    static std::string url;
    return url;
}

// Identifies the connection an HTTP answer belongs to; a destroyed connection's answers find no match.
unsigned& instanceCounter() {
    static unsigned counter = 0;
    return counter;
}

// Returns the text quoted and escaped, so a quote or backslash in it cannot break the request body
// built by hand: a"b becomes "a\"b".
std::string jsonString(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

Facade* facade() {
    return Facade::getInstance();
}

}  // namespace

AppServiceWrapper* AppServiceWrapper::s_instance = nullptr;

AppServiceWrapper* AppServiceWrapper::getInstance() {
    if (!s_instance) s_instance = new AppServiceWrapper();
    return s_instance;
}

// The pointer is cleared before the release, so a late HTTP answer finds no instance. Deletion
// waits while onOpen holds its own reference.
void AppServiceWrapper::destroyInstance() {
    if (!s_instance) return;
    AppServiceWrapper* instance = s_instance;
    s_instance = nullptr;
    instance->release();
}

bool AppServiceWrapper::setServerOverride(const std::string& server) {
    if (server.empty()) {
        overrideLogin().clear();
        overrideChannel().clear();
    } else {
        std::string http = "http://";
        std::string ws = "ws://";
        std::string hostPort = server;
        if (server.rfind("https://", 0) == 0) {
            http = "https://";
            ws = "wss://";
            hostPort = server.substr(8);
        } else if (server.rfind("http://", 0) == 0) {
            hostPort = server.substr(7);
        }
        const size_t colon = hostPort.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == hostPort.size()) return false;
        const std::string port = hostPort.substr(colon + 1);
        // Must precede std::stoi, which throws on text without digits or on overflow. Five digits
        // always fit an int; "0" and "70000" pass here and fail the range check below.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        if (std::stoi(port) < 1 || std::stoi(port) > 65535) return false;
        if (hostPort.find_first_of("/?#@ ") != std::string::npos) return false;
        overrideLogin() = http + hostPort + kLoginPath;
        overrideChannel() = ws + hostPort + kChannelPath;
    }
    // A live connection takes the new URLs now, but a channel already open stays where it is until
    // the next WSConnect. Without an instance, the constructor picks the override up later.
    if (s_instance) s_instance->applyUrls();
    return true;
}

AppServiceWrapper::AppServiceWrapper() : _generation(++instanceCounter()) {
    const std::string& host = GameConfig::shared().getServerHost();
    _urlLoginDefault = std::string("http://") + host + ":" + kDefaultPort + kLoginPath;
    _urlWCSDefault = std::string("ws://") + host + ":" + kDefaultPort + kChannelPath;
    applyUrls();
}

// Does not go through WSClose, so destruction sends no "user_disconnect". An action still waiting
// is released without being run.
AppServiceWrapper::~AppServiceWrapper() {
    delete _socket;
    if (_pendingAction) _pendingAction->release();
}

bool AppServiceWrapper::hasServerOverride() {
    return !overrideLogin().empty();
}

// Starts again from the defaults each time, so removing an override brings the file's URLs or the
// defaults back. Later sources replace earlier ones, and each file entry counts on its own: a file
// with only "urlWCSCurrent" leaves the login URL at its default.
void AppServiceWrapper::applyUrls() {
    _urlLoginCurrent = _urlLoginDefault;
    _urlWCSCurrent = _urlWCSDefault;
    _addressFileDamaged = false;
    auto* files = engine::FileUtils::getInstance();
    const std::string path = files->getWritablePath() + kServerFile;
    if (files->isFileExist(path)) {
        engine::ValueMap map;
        if (!engine::FileUtils::parseValueMap(files->getStringFromFile(path), map)) {
            engine::log("%s cannot be read: playing offline", kServerFile);
            _addressFileDamaged = true;
        }
        auto login = map.find("urlLoginCurrent");
        if (login != map.end() && login->second.getType() == engine::Value::Type::String &&
            !login->second.asString().empty()) {
            _urlLoginCurrent = login->second.asString();
        }
        auto channel = map.find("urlWCSCurrent");
        if (channel != map.end() && channel->second.getType() == engine::Value::Type::String &&
            !channel->second.asString().empty()) {
            _urlWCSCurrent = channel->second.asString();
        }
    }
    // Comes last so that the override wins. It also lifts the damage flag, because this run no
    // longer depends on the file.
    if (!overrideLogin().empty()) {
        _urlLoginCurrent = overrideLogin();
        _urlWCSCurrent = overrideChannel();
        _addressFileDamaged = false;
    }
}

void AppServiceWrapper::setOnLogin(engine::CallFunc* action) {
    engine::assignRetained(_pendingAction, action);
}

void AppServiceWrapper::registrationNewUser() {
    sendLoginRequest("-1", true);
}

// A login sent with "-1" would carry the same request as a registration, yet its answer would be
// read as a login; hence the early return.
void AppServiceWrapper::loginUser(const std::string& uid) {
    if (uid.empty() || uid == "-1") {
        facade()->sendNotification(OnlineNotes::kRegistrationUser);
        return;
    }
    sendLoginRequest(uid, false);
}

// Serves both requests, which differ only in the uid; `registration` decides how the answer is
// read.
void AppServiceWrapper::sendLoginRequest(const std::string& uid, bool registration) {
    if (_addressFileDamaged) {
        facade()->sendNotification(OnlineNotes::kConnectionInterrupted);
        return;
    }
    const GameConfig& config = GameConfig::shared();
    engine::HttpRequest request;
    request.url = _urlLoginCurrent;
    request.headers = {"application-type:REST",    "Content-Type:text/plain",
                       "Accept: application/json", "application-id:" + config.getApplicationId(),
                       "application-version:v1",   "secret-key:" + config.getSecretKey()};
    const std::string hash = std::string(kLoginHashPrefix) + ":" + config.getSharedKey();
    request.body = "{\"uid\":" + jsonString(uid) + ", \"cmdHash\":" + jsonString(hash) + "}";
    // Set before sending, so that the reset in the callback is always the later of the two.
    _onLogin = true;
    const unsigned generation = _generation;
    engine::HttpClient::getInstance()->sendImmediate(
        request, [generation, registration](const engine::HttpResponse& response) {
            // The callback captures no `this`, since the connection may be gone. If generation 1
            // asked and generation 2 now exists, the answer is dropped and the new connection's
            // _onLogin stays untouched.
            if (!s_instance || s_instance->_generation != generation) return;
            s_instance->_onLogin = false;
            if (!response.succeeded) {
                engine::log("ResponseCode %ld", response.responseCode);
                engine::log("ErrorBuffer %s", response.errorBuffer.c_str());
                facade()->sendNotification(OnlineNotes::kConnectionInterrupted);
                return;
            }
            rapidjson::Document document;
            const bool parsed = JsonSupport::parse(document, response.body) && document.IsObject();
            if (registration) {
                // Only fields that arrive as strings are copied, so listeners have to check that
                // "uid" and "token" are present.
                engine::Dictionary* body = engine::Dictionary::create();
                if (parsed) {
                    const rapidjson::Value* uidValue = JsonSupport::member(document, "uid");
                    const rapidjson::Value* tokenValue = JsonSupport::member(document, "token");
                    if (uidValue && uidValue->IsString())
                        body->setObject(engine::String::create(uidValue->GetString()), "uid");
                    if (tokenValue && tokenValue->IsString()) {
                        body->setObject(engine::String::create(tokenValue->GetString()), "token");
                    }
                }
                facade()->sendNotification(OnlineNotes::kRegistrationUserOk, body);
                return;
            }
            if (!parsed) {
                facade()->sendNotification(OnlineNotes::kConnectionInterrupted);
                return;
            }
            // An errorCode of null counts as no error. One that is not an object is still a
            // failure, reported with id 0.
            const rapidjson::Value* error = JsonSupport::member(document, "errorCode");
            if (error && !error->IsNull()) {
                // The error id goes along: only "unknown user" may lead to a new account.
                int32_t id = 0;
                if (error->IsObject()) JsonSupport::readInt(*error, "error_id", id);
                facade()->sendNotification(OnlineNotes::kLoginFail, engine::Integer::create(id));
                return;
            }
            const rapidjson::Value* token = JsonSupport::member(document, "token");
            // A token that is not a string is passed on as its JSON text, unless it nests too deep to write.
            if (token && !token->IsNull() && engine::jsonDepthWithin(*token, engine::kMaxJsonDepth)) {
                const std::string text = token->IsString() ? token->GetString() : JsonSupport::toText(*token);
                facade()->sendNotification(OnlineNotes::kLoginOk, engine::String::create(text));
                return;
            }
            // Neither an error nor a usable token: this failure carries no id, so listeners must
            // cope with a missing body.
            facade()->sendNotification(OnlineNotes::kLoginFail);
        });
}

// The WSClose here sends "user_disconnect" even if no channel was open. When init fails, _socket
// is null again and _channelOpening stays false, so a new login is not held up.
void AppServiceWrapper::WSConnect() {
    WSClose();
    _socket = new engine::WebSocket();
    if (!_socket->init(*this, _urlWCSCurrent, "")) {
        engine::log("The channel URL cannot be used");
        delete _socket;
        _socket = nullptr;
        return;
    }
    _channelOpening = true;
}

// The flags drop before the notification, so its listeners already see isLoggedIn as false.
void AppServiceWrapper::WSClose() {
    _loggedIn = false;
    _channelOpening = false;
    facade()->sendNotification(OnlineNotes::kUserDisconnect);
    if (_socket) {
        // The field is emptied before close, so if closing leads back into onClose, the nested
        // WSClose finds no socket and cannot delete it twice.
        engine::WebSocket* socket = _socket;
        _socket = nullptr;
        socket->close();
        delete socket;
    }
}

// Changes the command itself, so send each one once: a hash H becomes H:KEY, and a second pass
// would make it H:KEY:KEY.
void AppServiceWrapper::updateUserData(CmdData* command) {
    if (!_socket || !command) return;
    command->setCmdHash(command->getCmdHash() + ":" + GameConfig::shared().getSharedKey());
    const std::string packed = Utils::compress_string(command->toJsonText(), kCompressionLevel);
    _socket->send(reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
}

void AppServiceWrapper::registerServices() {
    WSClose();
}

void AppServiceWrapper::loadLocalSpriteFrames() {
    auto* cache = engine::SpriteFrameCache::getInstance();
    for (const char* atlas : kAtlases) cache->addSpriteFramesWithFile(atlas);
}

// The flags change first, so listeners find the channel usable. "1000", which triggers CLGetAll,
// goes out before the waiting action runs.
void AppServiceWrapper::onOpen(engine::WebSocket*) {
    _channelOpening = false;
    _loggedIn = true;
    retain();  // the notifications below may destroy the connection; finish first
    facade()->sendNotification(OnlineNotes::kConnectionRestored);
    facade()->sendNotification("1000");
    if (_pendingAction) {
        // Taken out of the field before it runs, so an action that calls setOnLogin leaves its
        // successor in place. The release afterwards drops the reference setOnLogin took.
        engine::CallFunc* action = _pendingAction;
        _pendingAction = nullptr;
        action->update(1.0f);
        action->release();
    }
    release();
}

void AppServiceWrapper::onMessage(engine::WebSocket*, const engine::WebSocket::Data& data) {
    onRecieve(Utils::decompress_string(data.bytes, data.len));
}

// The queued function owns a copy of the text and does not refer to the connection, so the message
// is still delivered if the connection is destroyed first.
void AppServiceWrapper::onRecieve(const std::string& text) {
    if (text.empty()) return;
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread(
        [text]() { facade()->sendNotification(OnlineNotes::kCmdResponse, engine::String::create(text)); });
}

// The waiting action is kept through a close, so it runs when a later WSConnect succeeds.
void AppServiceWrapper::onClose(engine::WebSocket*) {
    WSClose();
}

void AppServiceWrapper::onError(engine::WebSocket*, engine::WebSocket::ErrorCode) {
    WSClose();
}
