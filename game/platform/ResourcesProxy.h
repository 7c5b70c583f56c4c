#pragma once

#include <string>
#include <vector>

#include "game/core/Proxy.h"

// Installs, when it registers at start-up, the content files an earlier run downloaded. A downloader leaves
// files in the writable directory's "downloads/" folder with "downloads/manifest.json":
//   {"files": [{"path": "texts/text_en.json", "size": 2310, "crc32": "1c291ca3"}, ...]}
// (path relative to the package, size in bytes, CRC-32 of the whole file in hexadecimal). A file is
// installed only when its path is safe and its content is whole: a relative path of letters, digits, ".",
// "_", "-" and "/" with no empty, "." or ".." part, naming content the game only reads as data (".csb",
// ".json", ".png", ".plist", ".ogg"; never "config.json"), lying inside the download folder (no link leads
// out), of the stated size (at most kMaxFileSize) and CRC-32. An installed file moves to "content/" in the
// writable directory, which the file search tries before the package (FileUtils' overlay root), so it
// replaces the shipped file of the same name (an atlas already loaded is loaded again from there, so an
// installed atlas needs its texture installed beside it); a damaged, partial or unsafe file is skipped (logged, left for
// the downloader) and the shipped content stays. Create with new (autoreleased). Main thread only.
class ResourcesProxy : public Proxy {
public:
    static const char* NAME() { return "ResourcesProxy"; }
    // Folders in the writable directory, and the manifest's name in the download folder.
    static constexpr const char* kDownloadFolder = "downloads/";
    static constexpr const char* kInstallFolder = "content/";
    static constexpr const char* kManifestName = "manifest.json";
    // Larger downloads are never read.
    static constexpr long long kMaxFileSize = 32ll << 20;

    ResourcesProxy();

    // Installs what the manifest lists and whole, puts the install folder in front of the package and reloads
    // the loaded atlases it replaces.
    void onRegister() override;

    // Moves every whole, safely named file of the manifest into the install folder and rewrites the manifest
    // with what is left (removing it when nothing is). Returns the paths installed.
    std::vector<std::string> installDownloads();
    // True when `path` is a name a download may have (the rules above).
    static bool isSafeContentPath(const std::string& path);

    // The paths installed and skipped at registration, in manifest order.
    const std::vector<std::string>& getInstalled() const { return _installed; }
    const std::vector<std::string>& getSkipped() const { return _skipped; }

private:
    std::vector<std::string> _installed;
    std::vector<std::string> _skipped;
};
