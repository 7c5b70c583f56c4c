/*
 * Keeps a process-wide pointer to the latest application object and derives the language from the
 * locale environment. Both language getters read the environment on each call, and they fall back
 * separately: "es" gives Other from one and "es" from the other.
 */
#include "engine/app/Application.h"

#include <cstdlib>

#include "engine/base/Log.h"

namespace engine {

namespace {
Application* g_instance = nullptr;

// The first variable that is set and non-empty decides. The value is cut at its first separator,
// so "de_DE.UTF-8" gives "de" and "C.UTF-8" gives "C".
std::string localeLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            std::string locale = value;
            return locale.substr(0, locale.find_first_of("_.@"));
        }
    }
    return "";
}
}  // namespace

Application::Application() {
    if (g_instance) log("Application: a second application object replaces the first");
    g_instance = this;
}

Application::~Application() {
    // An older object that was already replaced must not clear the pointer to its successor.
    if (g_instance == this) g_instance = nullptr;
}

Application* Application::getInstance() {
    return g_instance;
}

LanguageType Application::getCurrentLanguage() const {
    std::string code = localeLanguage();
    if (code == "en" || code.empty() || code == "C" || code == "POSIX") return LanguageType::English;
    if (code == "ru") return LanguageType::Russian;
    if (code == "de") return LanguageType::German;
    if (code == "fr") return LanguageType::French;
    if (code == "uk") return LanguageType::Ukrainian;
    if (code == "pl") return LanguageType::Polish;
    if (code == "lv") return LanguageType::Latvian;
    return LanguageType::Other;
}

std::string Application::getCurrentLanguageCode() const {
    std::string code = localeLanguage();
    // The length test also turns an empty code, "C" and "POSIX" into "en".
    return code.size() == 2 ? code : "en";
}

}  // namespace engine
