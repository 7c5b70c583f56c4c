/*
 * Hands the registration request over to the service wrapper.
 */
#include "game/online/UserRegistration.h"

#include "game/online/AppServiceWrapper.h"

void UserRegistration::execute(Notification*) {
    AppServiceWrapper::getInstance()->registrationNewUser();
}
