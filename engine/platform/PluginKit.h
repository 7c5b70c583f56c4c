#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

// The plug-in kit of outside services: rewarded video advertising, the social network's login and analytics
// events. Initialised once at launch with the application's key and secret and the store identifier; the
// secret is never logged or kept beyond the backend that needs it. Main thread only.
class PluginKit {
public:
    // Called when a rewarded video closes: true when it was watched to the end (and so earned its reward).
    using VideoDone = std::function<void(bool completed)>;

    virtual ~PluginKit();

    // The process-wide kit (borrowed); the desktop's until `setInstance` installs another.
    static PluginKit* getInstance();
    // Installs the process-wide kit; null restores the desktop's.
    static void setInstance(std::unique_ptr<PluginKit> kit);

    // Starts the services. False, starting nothing, when the key or the secret is not a hexadecimal string
    // or the store is empty. A second call replaces the first.
    virtual bool init(const std::string& appKey, const std::string& appSecret, const std::string& store) = 0;
    // True after a successful `init`.
    virtual bool isInitialised() const = 0;
    // The store identifier given to `init` ("" before).
    virtual const std::string& getStore() const = 0;

    // True when a rewarded video is ready to be shown now.
    virtual bool isRewardedVideoReady() const = 0;
    // Shows a rewarded video; `done` runs once, on the main thread, when it closes. False (and `done` never
    // runs) when no video is ready.
    virtual bool showRewardedVideo(VideoDone done) = 0;

    // True when this platform has the social network at all.
    virtual bool isSocialAvailable() const = 0;
    // Records a named analytics event.
    virtual void logEvent(const std::string& name) = 0;

    // True when `text` is a non-empty string of hexadecimal digits (the shape of the kit's key and secret).
    static bool isHex(const std::string& text);
};

// The plug-in kit of the desktop: no video network (no rewarded video is ever ready, so nothing can earn a
// reward), no social network, and analytics events written to the log at debug level
// ("debug: analytics event NAME"). Main thread only.
class DesktopPluginKit : public PluginKit {
public:
    bool init(const std::string& appKey, const std::string& appSecret, const std::string& store) override;
    bool isInitialised() const override { return _initialised; }
    const std::string& getStore() const override { return _store; }
    bool isRewardedVideoReady() const override { return false; }
    bool showRewardedVideo(VideoDone done) override;
    bool isSocialAvailable() const override { return false; }
    void logEvent(const std::string& name) override;

private:
    bool _initialised = false;
    std::string _store;
};

}  // namespace engine
