// Two pendula-server processes on one PostgreSQL database serve the same players: an account registered
// through one logs in through the other, a run stored through one is the other's opponent and board row, and
// a name two players ask for at the same moment, one through each server, goes to exactly one of them.
// Run by two_servers.sh with both servers' addresses; exits non-zero on the first failure.
//   test_server_two_servers_client HOST:PORT HOST:PORT CONFIG
#include <fstream>
#include <chrono>
#include <sstream>
#include <rapidjson/document.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Values.h"
#include "game/online/GameConfig.h"
#include "game/util/Utils.h"
#include "protocol/CmdData.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"
#include "protocol/UserTopRatingData.h"
#include "protocol/UserWorldData.h"
#include "protocol/ZlibText.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A shipped level: a stored player's run is chosen before its seed runs.
constexpr int kLevel = 0;
constexpr int kRunTimeMs = 9800;
// One race may happen to be served one request after the other; repeating it gives the two servers
// more chances to overlap.
constexpr int kRaces = 8;

// Touched by the main thread alone: the rename threads only store their answers, and main checks
// them after the joins.
int failures = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

struct Address {
    std::string host;
    std::string port;
};

// Splits at the last colon: "host:9000" gives "host" and "9000".
Address parseAddress(const std::string& text) {
    const size_t colon = text.rfind(':');
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// Text that is not a JSON object, a missing key and a value of another type all give an empty
// string, so main needs only one test for a failed login.
std::string stringMember(const std::string& json, const char* key) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (!document.IsObject() || !document.HasMember(key) || !document[key].IsString()) return {};
    return document[key].GetString();
}

// One HTTP login request ("-1" registers); the answer's body.
std::string loginRequest(const Address& server, const GameConfig& keys, const std::string& uid) {
    // Each request has its own connection and uses blocking calls; a network error is thrown and
    // ends up in main's catch.
    asio::io_context ioc;
    tcp::socket socket(ioc);
    asio::connect(socket, tcp::resolver(ioc).resolve(server.host, server.port));
    http::request<http::string_body> request{http::verb::post, "/hollow-finch/login", 11};
    request.set(http::field::host, server.host + ":" + server.port);
    request.set("application-id", keys.getApplicationId());
    request.set("secret-key", keys.getSecretKey());
    // The hash has the form Channel::ask uses: eight characters, a colon and the shared key, here
    // with fixed characters in front.
    request.body() = "{\"uid\":\"" + uid + "\", \"cmdHash\":\"TwoSrv12:" + keys.getSharedKey() + "\"}";
    // Sets Content-Length from the body, so it has to follow the assignment above.
    request.prepare_payload();
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return response.body();
}

// A player's command channel on one server.
class Channel {
public:
    // Connects and does the WebSocket handshake before returning, so a constructed channel can be
    // used at once; failures are thrown. `keys` is kept by reference and must outlive the channel.
    Channel(const Address& server, const GameConfig& keys, std::string uid, std::string token)
        : _keys(keys), _uid(std::move(uid)), _token(std::move(token)), _ws(_ioc) {
        asio::connect(beast::get_lowest_layer(_ws), tcp::resolver(_ioc).resolve(server.host, server.port));
        _ws.handshake(server.host + ":" + server.port, "/hollow-finch/wsc");
        // Commands travel compressed, and such bytes are not the valid UTF-8 that a text message
        // must hold.
        _ws.binary(true);
    }

    // Sends `command` with this player's proof fields; the answer, parsed (autoreleased).
    CmdData* ask(CmdData* command) {
        command->setCmdHash(Utils::getRandStr(8) + ":" + _keys.getSharedKey());
        command->setUid(_uid);
        command->setToken(_token);
        _ws.write(asio::buffer(ZlibText::compress(command->toJsonText(), 9)));
        beast::flat_buffer buffer;
        _ws.read(buffer);
        const std::string packed = beast::buffers_to_string(buffer.data());
        CmdData* answer = CmdData::create();
        answer->fromJsonString(ZlibText::inflate(packed.data(), packed.size()));
        return answer;
    }

    // Sends `count` envelopes of `id` without waiting for answers; true when the server closes the channel
    // instead of answering any of them.
    bool closedAfter(int id, int count) {
        for (int sent = 0; sent < count; ++sent) {
            CmdData* command = CmdData::create();
            command->setCommand_id(id);
            command->setCmdHash(Utils::getRandStr(8) + ":" + _keys.getSharedKey());
            command->setUid(_uid);
            command->setToken(_token);
            _ws.write(asio::buffer(ZlibText::compress(command->toJsonText(), 9)));
        }
        try {
            beast::flat_buffer buffer;
            _ws.read(buffer);
            return false;
        } catch (const std::exception&) {
            return true;
        }
    }

private:
    const GameConfig& _keys;
    std::string _uid;
    std::string _token;
    // Declared before _ws, which is built on it and has to be destroyed first.
    asio::io_context _ioc;
    websocket::stream<tcp::socket> _ws;
};

CmdData* envelope(int id) {
    CmdData* command = CmdData::create();
    command->setCommand_id(id);
    return command;
}

// A finished race on level 0 as the client sends it: the shipped seed run (the servers re-simulate every
// run), finished at kRunTimeMs.
std::string finishedRun() {
    std::ifstream in(std::string(PENDULA_SEED_DIR) + "/seed_0.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Account {
    std::string uid;
    std::string token;
};

// Registers through `registrar`, then logs in through `login`.
Account account(const Address& registrar, const Address& login, const GameConfig& keys) {
    Account made;
    // The uid comes from the registration and the token from the login, so the token is issued by
    // the server on which main opens this player's channel.
    made.uid = stringMember(loginRequest(registrar, keys, "-1"), "uid");
    made.token = stringMember(loginRequest(login, keys, made.uid), "token");
    return made;
}

std::string objectIdOf(CmdData* answer) {
    return answer && answer->getUserData() ? answer->getUserData()->getObjectId() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: test_server_two_servers_client HOST:PORT HOST:PORT CONFIG\n");
        return 2;
    }
    engine::AutoreleasePool::ThreadScope pool;
    const Address first = parseAddress(argv[1]);
    const Address second = parseAddress(argv[2]);
    GameConfig keys;
    if (!keys.loadFromFile(argv[3])) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 2;
    }
    try {
        // Ann registers through the second server and plays through the first; Bob the other way round.
        const Account annAccount = account(second, first, keys);
        const Account bobAccount = account(first, second, keys);
        check(!annAccount.token.empty() && !bobAccount.token.empty(),
              "an account registered through one server logs in through the other");
        Channel ann(first, keys, annAccount.uid, annAccount.token);
        Channel bob(second, keys, bobAccount.uid, bobAccount.token);
        CmdData* annHello = ann.ask(envelope(1000));
        CmdData* bobHello = bob.ask(envelope(1000));
        const std::string annId = objectIdOf(annHello);
        const std::string bobId = objectIdOf(bobHello);
        check(annHello->getCommand_id() == 1999 && bobHello->getCommand_id() == 1999 && !annId.empty() &&
                  annId != bobId,
              "each channel is accepted with its own profile");

        // Ann's race: the opponent the server hands her (her match ticket), then the race's length.
        CmdData* annPvp = envelope(1101);
        UserWorldData* annLevel = UserWorldData::create();
        annLevel->setLevel(kLevel);
        annLevel->setVersion(1);
        annPvp->setWorldData(annLevel);
        check(ann.ask(annPvp)->getCommand_id() == 2102, "Ann is handed an opponent");
        std::this_thread::sleep_for(std::chrono::milliseconds(kRunTimeMs));

        CmdData* send = envelope(1102);
        UserWorldData* world = UserWorldData::create();
        world->setLevel(kLevel);
        world->setScore(3);
        world->setTime(kRunTimeMs);
        world->setVersion(1);
        world->setWorldDataJson(finishedRun());
        send->setWorldData(world);
        CmdData* stored = ann.ask(send);
        const std::string runId = stored->getWorldData() ? stored->getWorldData()->getObjectId() : "";
        check(stored->getCommand_id() == 1102 && !runId.empty(), "the first server stores Ann's run");

        CmdData* pvp = envelope(1101);
        UserWorldData* asked = UserWorldData::create();
        asked->setLevel(kLevel);
        asked->setVersion(1);
        pvp->setWorldData(asked);
        CmdData* match = bob.ask(pvp);
        UserWorldData* opponent = match->getWorldData();
        check(match->getCommand_id() == 2102 && opponent && opponent->getObjectId() == runId &&
                  opponent->getUserData() && opponent->getUserData()->getObjectId() == annId &&
                  opponent->getWorldDataJson() == world->getWorldDataJson(),
              "the second server hands Ann's run to Bob as his opponent");

        CmdData* top = envelope(1103);
        UserWorldData* board = UserWorldData::create();
        board->setLevel(kLevel);
        top->setWorldData(board);
        CmdData* rows = bob.ask(top);
        engine::Array* table = rows->getTopRatingData();
        auto* row = table && table->count() > 0 ? table->at<UserTopRatingData>(0) : nullptr;
        check(rows->getCommand_id() == 1103 && row && row->getPlace() == 1 && row->getTime() == kRunTimeMs &&
                  row->getUserData() && row->getUserData()->getObjectId() == annId,
              "the second server's level board ranks Ann's run first");

        // Both ask for the same free name at once, each through its own server: one gets it, the other
        // hears that it is taken, and asking again changes nothing.
        int exactlyOne = 0;
        const std::string stem = "Racer" + Utils::getRandStr(6);
        for (int race = 0; race < kRaces; ++race) {
            const std::string name = stem + "-" + std::to_string(race);
            std::atomic<int> ready{0};
            int answers[2] = {0, 0};
            auto rename = [&](Channel& channel, const std::string& objectId, int& answer) {
                engine::AutoreleasePool::ThreadScope threadPool;
                CmdData* ask = envelope(1281);
                UserData* wanted = UserData::create();
                wanted->setObjectId(objectId);
                wanted->setName(name);
                ask->setUserData(wanted);
                ++ready;
                while (ready < 2) std::this_thread::yield();
                answer = channel.ask(ask)->getCommand_id();
            };
            std::thread annAsks(rename, std::ref(ann), annId, std::ref(answers[0]));
            std::thread bobAsks(rename, std::ref(bob), bobId, std::ref(answers[1]));
            annAsks.join();
            bobAsks.join();
            const bool oneWon = (answers[0] == 1281 && answers[1] == 3281) ||
                                (answers[0] == 3281 && answers[1] == 1281);
            if (oneWon) ++exactlyOne;
            if (!oneWon) std::printf("     race %d answered %d and %d\n", race, answers[0], answers[1]);
            if (race == kRaces - 1 && oneWon) {
                Channel& loser = answers[0] == 3281 ? ann : bob;
                CmdData* again = envelope(1281);
                UserData* wanted = UserData::create();
                wanted->setObjectId(answers[0] == 3281 ? annId : bobId);
                wanted->setName(name);
                again->setUserData(wanted);
                check(loser.ask(again)->getCommand_id() == 3281, "the loser asking again still hears 3281");
            }
        }
        check(exactlyOne == kRaces, "every rename race has exactly one winner (" + std::to_string(exactlyOne) +
                                        " of " + std::to_string(kRaces) + ")");

        // Ann logs in again through the second server (another device): her channel there works, and the
        // first server, which proved her old channel once, stops taking its envelopes.
        const std::string newToken = stringMember(loginRequest(second, keys, annAccount.uid), "token");
        Channel annAgain(second, keys, annAccount.uid, newToken);
        check(!newToken.empty() && annAgain.ask(envelope(1000))->getCommand_id() == 1999,
              "Ann's new login opens a channel on the second server");
        check(ann.closedAfter(1000, 3), "the first server ends the channel of Ann's older login");

        // Cat plays on the first server, which hands her Ann's run and shows Ann's row (and keeps the
        // compressed opponent reply). Ann renames and stores a new run through the second server: the first
        // then shows the new name and hands out the new run, never what it kept.
        const Account catAccount = account(first, first, keys);
        Channel cat(first, keys, catAccount.uid, catAccount.token);
        check(cat.ask(envelope(1000))->getCommand_id() == 1999, "Cat is accepted on the first server");
        auto opponentOf = [&](Channel& channel) {
            CmdData* ask = envelope(1101);
            UserWorldData* level = UserWorldData::create();
            level->setLevel(kLevel);
            level->setVersion(1);
            ask->setWorldData(level);
            return channel.ask(ask)->getWorldData();
        };
        auto boardNameOf = [&](Channel& channel) {
            CmdData* ask = envelope(1103);
            UserWorldData* level = UserWorldData::create();
            level->setLevel(kLevel);
            ask->setWorldData(level);
            engine::Array* rows = channel.ask(ask)->getTopRatingData();
            auto* top = rows && rows->count() > 0 ? rows->at<UserTopRatingData>(0) : nullptr;
            return top && top->getUserData() ? top->getUserData()->getName() : std::string();
        };
        UserWorldData* before = opponentOf(cat);
        const std::string oldName = boardNameOf(cat);
        check(before && before->getObjectId() == runId && !oldName.empty(),
              "the first server hands Cat Ann's run and shows her row");
        // Ann's ticket for her next race, through the second server.
        const auto raceStart = std::chrono::steady_clock::now();
        check(opponentOf(annAgain) != nullptr, "Ann is handed an opponent on the second server");
        const std::string newName = "Renamed" + Utils::getRandStr(6);
        CmdData* rename = envelope(1281);
        UserData* wanted = UserData::create();
        wanted->setObjectId(annId);
        wanted->setName(newName);
        rename->setUserData(wanted);
        check(annAgain.ask(rename)->getCommand_id() == 1281, "Ann renames through the second server");
        UserWorldData* renamed = opponentOf(cat);
        check(renamed && renamed->getObjectId() == runId && renamed->getUserData() &&
                  renamed->getUserData()->getName() == newName,
              "the first server hands out Ann's run with her new name");
        check(boardNameOf(cat) == newName, "the first server's board shows Ann's new name");

        std::this_thread::sleep_until(raceStart + std::chrono::milliseconds(kRunTimeMs));
        CmdData* again = envelope(1102);
        UserWorldData* secondRun = UserWorldData::create();
        secondRun->setLevel(kLevel);
        secondRun->setScore(3);
        secondRun->setTime(kRunTimeMs);
        secondRun->setVersion(1);
        secondRun->setWorldDataJson(finishedRun());
        again->setWorldData(secondRun);
        CmdData* restored = annAgain.ask(again);
        const std::string newRunId = restored->getWorldData() ? restored->getWorldData()->getObjectId() : "";
        check(restored->getCommand_id() == 1102 && !newRunId.empty() && newRunId != runId,
              "the second server stores Ann's new run");
        UserWorldData* after = opponentOf(cat);
        check(after && after->getObjectId() == newRunId && after->getUserData() &&
                  after->getUserData()->getName() == newName,
              "the first server hands Cat Ann's new run");
    } catch (const std::exception& e) {
        check(false, std::string("the servers answer: ") + e.what());
    }
    if (failures) std::printf("FAILED: %d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
