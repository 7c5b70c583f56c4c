// The player's account id survives damaged, unreadable and foreign settings: a table of damaged files and
// the login answers that may (or may not) lead to a new account.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "OnlineFixture.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserLoginFail.h"
#include "game/util/Utils.h"

namespace {

namespace fs = std::filesystem;
using Account = OnlineFixture;

// Thirty-two characters, the same length that a newly registered id is checked for below, so the
// login code takes it as well formed.
const char kStoredUid[] = "0123456789abcdef0123456789abcdef";

// A missing file gives an empty string, so a comparison with "" also shows whether the file is
// there.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before the next step reads them. An existing file is cut to nothing first.
void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The settings file of a device whose account is kStoredUid.
std::string storedSettingsFile() {
    // Only the account id is set. The JSON text is encrypted because the proxy reads it from disk
    // in that form.
    Settings* settings = Settings::create();
    settings->setUserUid(kStoredUid);
    return Utils::xxTeaEncrypt(settings->toJsonString());
}

// Adds a settings restart and searches over the log and the sent requests. The request list keeps
// growing over a whole test, so a test with several cases notes its size first and passes that as
// `from`.
class AccountSafety : public OnlineFixture {
protected:
    // Starts the settings proxy again on the writable directory as `prepare` leaves it (a new game start).
    void restartSettings(const std::function<void()>& prepare) {
        // The order matters: the old proxy goes first, so nothing it does on leaving can touch the
        // prepared file, and the new one is registered last, so it finds what `prepare` left.
        // remove_all also clears a folder left at that path and accepts a path that does not
        // exist.
        Facade::getInstance()->removeProxy(SettingsProxy::NAME());
        fs::remove_all(settingsPath());
        prepare();
        Facade::getInstance()->registerProxy(new SettingsProxy());
    }
    std::string settingsPath() const { return writable + SettingsProxy::kFileName; }
    // Finds `part` anywhere within a line. The loops below clear logLines for each case, or a line
    // from an earlier case would satisfy the check.
    bool logged(const std::string& part) const {
        for (const std::string& line : logLines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    // Request bodies sent so far, from the `from`th on.
    std::vector<std::string> bodies(size_t from = 0) const {
        // Copies the bodies; a `from` equal to the request count gives an empty list.
        std::vector<std::string> out;
        const auto& requests = net->getHttpRequests();
        for (size_t i = from; i < requests.size(); ++i) out.push_back(requests[i].body);
        return out;
    }
    bool anyBodyHolds(const std::string& part, size_t from = 0) const {
        for (const std::string& body : bodies(from))
            if (body.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(AccountSafety, DamagedOrUnreadableSettingsFilesAreNeverWrittenOver) {
    const std::string good = storedSettingsFile();
    std::string flipped = good;
    // Swaps the middle character for 'A', or for 'B' if it is an 'A' already, so exactly one
    // character differs and the length stays. Both letters belong to the Base64 alphabet, so the
    // damage does not show as a foreign character.
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> prepare;
        // Where the original bytes must be once a new file is written ("" for: in place, untouched).
        const char* keptAs;
        bool unreadable;
    };
    const std::vector<Case> cases = {
        {"one flipped character", [&](const std::string& path) { writeAll(path, flipped); }, ".damaged-1", false},
        {"a copy kept earlier stays",
         [&](const std::string& path) {
             // The first name is taken before the start, so the damaged bytes must go to
             // .damaged-2 and leave this file alone.
             writeAll(path + ".damaged-1", "earlier");
             writeAll(path, flipped);
         },
         ".damaged-2", false},
        {"not Base64 at all", [&](const std::string& path) { writeAll(path, "%%%% garbage"); }, ".damaged-1", false},
        {"a folder in its place", [&](const std::string& path) { fs::create_directory(path); }, "", true},
    };
    for (const Case& c : cases) {
        // Each case needs an empty directory: a .damaged-1 left by the case before would push the
        // next copy to another number.
        for (const auto& entry : fs::directory_iterator(writable)) fs::remove_all(entry.path());
        logLines.clear();
        restartSettings([&]() { c.prepare(settingsPath()); });
        SettingsProxy* proxy = settings();
        EXPECT_EQ(proxy->isFileUnreadable(), c.unreadable) << c.what;
        EXPECT_EQ(proxy->getSettings()->getUserUid(), "") << c.what;
        if (c.unreadable) {
            // Nothing replaces it, and no other account is made in its place.
            EXPECT_FALSE(proxy->save()) << c.what;
            EXPECT_TRUE(fs::is_directory(settingsPath())) << c.what;
            // The login would register a new account for an empty id. An unchanged request count
            // shows that the unreadable file holds back the registration as well as the login.
            const size_t before = net->getHttpRequests().size();
            Facade::getInstance()->sendNotification("login_user");
            pump();
            EXPECT_EQ(net->getHttpRequests().size(), before) << c.what;
            EXPECT_TRUE(logged("settings file cannot be read")) << c.what;
            continue;
        }
        const std::string aside = settingsPath() + c.keptAs;
        // `what` is a plain char pointer, so one side is made a std::string to compare the text
        // and not the addresses. Only that case wrote its own bytes; the other readable cases
        // wrote `flipped`.
        EXPECT_EQ(readAll(aside), c.what == std::string("not Base64 at all") ? "%%%% garbage" : flipped) << c.what;
        EXPECT_EQ(proxy->keptAside(), aside) << c.what;
        EXPECT_TRUE(logged("is damaged: kept as settings.bin" + std::string(c.keptAs))) << c.what;
        // A new file may now be written; the kept copy stays as it was.
        proxy->getSettings()->setMuteMusic(true);
        // Saving is allowed here, unlike for the folder, because the damaged bytes are already
        // held under the other name.
        EXPECT_TRUE(proxy->save()) << c.what;
        EXPECT_NE(readAll(settingsPath()), "") << c.what;
        EXPECT_NE(readAll(aside), "") << c.what;
        if (std::string(c.keptAs) == ".damaged-2") EXPECT_EQ(readAll(settingsPath() + ".damaged-1"), "earlier");
    }
}

TEST_F(AccountSafety, AFileWithoutReadPermissionKeepsItsAccount) {
    // Permission bits do not stop root, so with mode 0 the file would still be read and the checks
    // below would not hold.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file; the folder case covers it";
    const std::string good = storedSettingsFile();
    restartSettings([&]() {
        writeAll(settingsPath(), good);
        ::chmod(settingsPath().c_str(), 0);
    });
    EXPECT_TRUE(settings()->isFileUnreadable());
    EXPECT_FALSE(settings()->save());
    // The proxy goes while the file is still closed to it. The mode is put back only afterwards,
    // so that readAll can open the file and compare its bytes.
    Facade::getInstance()->removeProxy(SettingsProxy::NAME());
    ::chmod(settingsPath().c_str(), 0600);
    EXPECT_EQ(readAll(settingsPath()), good);
}

TEST_F(AccountSafety, ARunOnAnotherServerKeepsItsAccountInMemory) {
    const std::string good = storedSettingsFile();
    // The override must be in force before the proxy starts: the proxy then leaves the id in the
    // file alone and begins with an empty one.
    ASSERT_TRUE(AppServiceWrapper::setServerOverride("other.test:9000"));
    restartSettings([&]() { writeAll(settingsPath(), good); });
    EXPECT_EQ(settings()->getSettings()->getUserUid(), "");
    connect();
    // The other server made an account for this run only; the stored one was never sent there.
    EXPECT_TRUE(anyBodyHolds("\"uid\":\"-1\""));
    // The search starts at the first request of the test, so it covers the registration and the
    // login that follows.
    EXPECT_FALSE(anyBodyHolds(kStoredUid));
    EXPECT_EQ(settings()->getSettings()->getUserUid().size(), 32u);
    // Ends the run as a game exit would. The id made for the other server must not reach the file
    // even then.
    Facade::getInstance()->removeProxy(SettingsProxy::NAME());
    EXPECT_EQ(readAll(settingsPath()), good);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(writable)) names.push_back(entry.path().filename());
    // The full listing also rules out a .damaged copy: a file set aside for another server does
    // not count as damaged.
    EXPECT_EQ(names, std::vector<std::string>{SettingsProxy::kFileName});
}

TEST_F(AccountSafety, OnlyAnUnknownWellFormedUserLeadsToANewAccount) {
    struct Case {
        const char* what;
        std::string uid;
        std::string answer;
        // Login requests with the stored id, and whether a registration followed.
        size_t logins;
        bool registers;
    };
    // Error id 1 leads to a registration only when the stored id is well formed; "not-an-id" with
    // the same answer is retried like error id 2 or a missing token. A retried login counts 1 +
    // kRetries requests, the first try included.
    const std::vector<Case> cases = {
        {"refused", kStoredUid, "{\"errorCode\":{\"error_mesage\":\"refused\",\"error_id\":2}}",
         1 + UserLoginFail::kRetries, false},
        {"no token", kStoredUid, "{}", 1 + UserLoginFail::kRetries, false},
        {"unknown user", kStoredUid, "{\"errorCode\":{\"error_mesage\":\"unknown user\",\"error_id\":1}}", 1,
         true},
        {"unknown user for a malformed id", "not-an-id",
         "{\"errorCode\":{\"error_mesage\":\"unknown user\",\"error_id\":1}}", 1 + UserLoginFail::kRetries, false},
    };
    for (const Case& c : cases) {
        const size_t from = net->getHttpRequests().size();
        logLines.clear();
        settings()->getSettings()->setUserUid(c.uid);
        net->setHttpHandler([&c](const engine::HttpRequest& request) -> std::optional<engine::HttpResponse> {
            engine::HttpResponse response;
            response.succeeded = true;
            response.responseCode = 200;
            // Registration would succeed; the login is answered as the case says.
            response.body = request.body.find("\"-1\"") != std::string::npos ? "{\"uid\":\"x\"}" : c.answer;
            return response;
        });
        Facade::getInstance()->sendNotification("login_user");
        // Enough frames for all the retries to be sent and answered before they are counted.
        pump(20);
        size_t logins = 0;
        // Each comparison adds 0 or 1. The quotes around the id make it match as a whole JSON
        // string.
        for (const std::string& body : bodies(from)) logins += body.find("\"" + c.uid + "\"") != std::string::npos;
        EXPECT_EQ(logins, c.logins) << c.what;
        EXPECT_EQ(anyBodyHolds("\"uid\":\"-1\"", from), c.registers) << c.what;
        // This holds even after a registration: its answer here has a uid but no token, and
        // without a token nothing is stored.
        EXPECT_EQ(settings()->getSettings()->getUserUid(), c.uid) << c.what;
        if (!c.registers) EXPECT_TRUE(logged("playing offline, the account is kept")) << c.what;
    }
}

TEST_F(AccountSafety, ADeeplyNestedServerAddressFileStartsOffline) {
    // The addresses are read when the instance is made, so the old one must go before the file is
    // written.
    AppServiceWrapper::destroyInstance();
    // Well-formed JSON, but 110,000 arrays deep; a reader that calls itself once per level could
    // run out of stack on it.
    std::string deep = "{\"urlLoginCurrent\":";
    for (int i = 0; i < 110000; ++i) deep += "[";
    for (int i = 0; i < 110000; ++i) deep += "]";
    writeAll(writable + "server.bin", deep + "}");
    AppServiceWrapper* connection = AppServiceWrapper::getInstance();
    EXPECT_TRUE(connection->isAddressFileDamaged());
    EXPECT_TRUE(logged("server.bin cannot be read: playing offline"));
    // With a well-formed id in place, the missing request comes from the damaged address file and
    // not from a missing account.
    settings()->getSettings()->setUserUid(kStoredUid);
    Facade::getInstance()->sendNotification("login_user");
    pump();
    EXPECT_TRUE(net->getHttpRequests().empty());
    EXPECT_TRUE(saw("connection_interrupted"));
    // The file is left for the player to mend; a run told where to play goes online.
    EXPECT_EQ(readAll(writable + "server.bin").size(), deep.size() + 1);
    ASSERT_TRUE(AppServiceWrapper::setServerOverride("127.0.0.1:4321"));
    // The same instance recovers: an accepted override clears the damaged state without a new
    // start.
    EXPECT_FALSE(connection->isAddressFileDamaged());
}

}  // namespace
