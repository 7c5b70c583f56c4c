/*
 * Decides what follows a refused login: a new registration, another attempt or staying offline.
 * The choice rests on the server's error id, the stored user id and a count kept across refusals.
 */
#include "game/online/UserLoginFail.h"

#include "engine/base/Log.h"
#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/online/OnlineNotes.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"

namespace {

// Static, so the count outlives the command object and resetRetries can clear it without one.
int& refusals() {
    static int count = 0;
    return count;
}

}  // namespace

void UserLoginFail::resetRetries() {
    refusals() = 0;
}

bool UserLoginFail::isWellFormedUid(const std::string& uid) {
    if (uid.size() != 32) return false;
    for (char c : uid) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

void UserLoginFail::execute(Notification* notification) {
    auto* error = dynamic_cast<engine::Integer*>(notification ? notification->getBody() : nullptr);
    auto* settings = dynamic_cast<SettingsProxy*>(facade->retrieveProxy(SettingsProxy::NAME()));
    const std::string uid = settings ? settings->getSettings()->getUserUid() : std::string();
    // A missing error id or a malformed stored id falls through to the retries.
    if (error && error->getValue() == kUnknownUser && isWellFormedUid(uid)) {
        refusals() = 0;
        facade->sendNotification(OnlineNotes::kRegistrationUser);
        return;
    }
    // With kRetries at 2, the first two refusals try again; the third resets the count and stops.
    if (refusals() < kRetries) {
        ++refusals();
        engine::log("The server refused the login: trying again");
        facade->sendNotification(OnlineNotes::kLoginUser);
        return;
    }
    refusals() = 0;
    engine::log("The server refused the login again: playing offline, the account is kept");
}
