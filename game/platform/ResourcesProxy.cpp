/*
 * Turns a download manifest into installed content in one pass. onRegister calls installDownloads,
 * which filters the entries by path, checks size and checksum on the bytes in memory, writes those
 * same bytes to the install folder and only then deletes the download. Entries that fail the
 * content check are kept for a later run. The overlay root is set after that, because the atlas
 * reload that follows has to find the new files. The file system checks report through error codes
 * instead of exceptions, so a bad download ends in a skip and not in a failed start-up.
 */
#include "game/platform/ResourcesProxy.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/JsonDepth.h"
#include "engine/scene/SpriteFrameCache.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxPathLength = 200;
// In bytes: 1u << 20 is 1,048,576. It is checked before the manifest is read into memory.
constexpr uintmax_t kMaxManifestSize = 1u << 20;
const char* const kContentExtensions[] = {".csb", ".json", ".png", ".plist", ".ogg"};

// The length test comes first: for a text shorter than the ending, the subtraction would wrap
// round.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// True when `inner` names a place strictly inside the directory `outer` (both canonical).
bool isInside(const fs::path& inner, const fs::path& outer) {
    // Compares part by part, so /w/downloads2/a does not pass as inside /w/downloads, as it would
    // in a plain text prefix test.
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    // Equal paths have no part left here and return false: the folder itself is not inside itself.
    return i != inner.end();
}

// Reads the downloaded file at `path` when it is a regular file inside `folder` of exactly `size` bytes.
bool readWhole(const fs::path& folder, const fs::path& path, long long size, std::string& bytes) {
    std::error_code error;
    // symlink_status does not follow a link at the end of the path, so such a link is refused
    // here. Links among the parent folders are resolved by canonical below and then judged by
    // isInside.
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
    const fs::path real = fs::canonical(path, error);
    if (error || !isInside(real, fs::canonical(folder, error)) || error) return false;
    // Compared before reading, so a file of another length is not loaded at all.
    if (static_cast<long long>(fs::file_size(real, error)) != size || error) return false;
    std::ifstream in(real, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Counted again from the bytes read, since the file could change between the size test and the
    // read.
    return !in.bad() && static_cast<long long>(bytes.size()) == size;
}

std::string crc32Hex(const std::string& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (size_t done = 0; done < bytes.size();) {
        // zlib takes the length as a uInt, so the data goes in pieces of at most 1 GiB, with the
        // running crc carried over.
        const uInt chunk = static_cast<uInt>(std::min<size_t>(bytes.size() - done, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), chunk);
        done += chunk;
    }
    // Room for eight digits and the terminating zero. The digits are zero-padded and lower case,
    // so the manifest's value must pass through lower before the two are compared.
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc & 0xffffffffUL));
    return text;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

ResourcesProxy::ResourcesProxy() : Proxy(NAME()) {}

void ResourcesProxy::onRegister() {
    _installed = installDownloads();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string installed = files->getWritablePath() + kInstallFolder;
    // Tests the folder and not _installed: files from earlier runs need the overlay even when this
    // run installed nothing.
    if (!files->isDirectoryExist(installed)) return;
    files->setOverlayRoot(installed);

    // The atlases were loaded before start-up: an installed one replaces the shipped frames now.
    engine::SpriteFrameCache* atlases = engine::SpriteFrameCache::getInstance();
    std::error_code error;
    for (fs::recursive_directory_iterator it(installed, error), end; !error && it != end;
         it.increment(error)) {
        // Matched by bare file name: an installed ui/a.plist reloads an atlas that was loaded as
        // a.plist.
        const std::string name = it->path().filename().string();
        if (it->path().extension() == ".plist" && atlases->isSpriteFramesWithFileLoaded(name))
            atlases->addSpriteFramesWithFile(name);
    }
}

bool ResourcesProxy::isSafeContentPath(const std::string& path) {
    if (path.empty() || path.size() > kMaxPathLength || path.front() == '/') return false;
    for (char c : path) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == '-' || c == '/';
        if (!allowed) return false;
    }
    size_t start = 0;
    // The <= catches a trailing slash: for "a/" the second round starts at 2, takes an empty part
    // and refuses the path. For "a.png" start becomes 6, past the size of 5, and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    // Lower case makes the two tests below ignore case, so "Config.JSON" is refused and "A.PNG" is
    // accepted.
    const std::string name =
        lower(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
    if (name == "config.json") return false;
    // The name must be longer than the extension, so a file called just ".json" is refused.
    for (const char* extension : kContentExtensions)
        if (endsWith(name, extension) && name.size() > std::string(extension).size()) return true;
    return false;
}

std::vector<std::string> ResourcesProxy::installDownloads() {
    std::vector<std::string> installed;
    _skipped.clear();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string writable = files->getWritablePath();
    const fs::path downloads = writable + kDownloadFolder;
    const std::string manifestPath = (downloads / kManifestName).string();
    std::error_code error;
    if (!fs::is_regular_file(manifestPath, error)) return installed;
    // On failure file_size returns the largest uintmax_t, so an unreadable size takes this branch
    // too.
    if (fs::file_size(manifestPath, error) > kMaxManifestSize || error) {
        engine::log("downloads: the manifest is too large; nothing installed");
        return installed;
    }

    rapidjson::Document manifest;
    const std::string text = files->getStringFromFile(manifestPath);
    if (!engine::readJson(manifest, text) || !manifest.IsObject() || !manifest.HasMember("files") ||
        !manifest["files"].IsArray()) {
        engine::log("downloads: the manifest is not readable; nothing installed");
        return installed;
    }

    // Holds the entries to keep. They are deep-copied with its allocator, so it must live until
    // the manifest is written.
    rapidjson::Document left;
    left.SetObject();
    rapidjson::Value remaining(rapidjson::kArrayType);
    for (auto& entry : manifest["files"].GetArray()) {
        const bool wellFormed = entry.IsObject() && entry.HasMember("path") && entry["path"].IsString() &&
                                entry.HasMember("size") && entry["size"].IsInt64() &&
                                entry.HasMember("crc32") && entry["crc32"].IsString();
        const std::string path = wellFormed ? entry["path"].GetString() : std::string();
        // Refused entries are not added to remaining, so they do not keep the manifest alive. A
        // malformed one is recorded in _skipped as an empty path.
        if (!wellFormed || !isSafeContentPath(path)) {
            engine::log("downloads: a manifest entry without a safe content path was skipped");
            _skipped.push_back(path);
            continue;
        }
        const long long size = entry["size"].GetInt64();
        std::string bytes;
        // The order matters: the size range is tested before anything is read, and the checksum
        // runs only on bytes that were read in full.
        const bool whole = size >= 0 && size <= kMaxFileSize &&
                           readWhole(downloads, downloads / path, size, bytes) &&
                           crc32Hex(bytes) == lower(entry["crc32"].GetString());
        const std::string target = writable + kInstallFolder + path;
        if (!whole || !files->createDirectory(fs::path(target).parent_path().string()) ||
            !files->writeStringToFile(bytes, target)) {
            engine::log("downloads: %s is missing, partial or damaged; the shipped file stays", path.c_str());
            _skipped.push_back(path);
            remaining.PushBack(rapidjson::Value(entry, left.GetAllocator()), left.GetAllocator());
            continue;
        }
        // Removed only after the write succeeded. If the removal fails, the entry still counts as
        // installed.
        fs::remove(downloads / path, error);
        installed.push_back(path);
    }

    // With nothing left the manifest goes. With some entries installed and some left it is
    // rewritten. With none installed and some left it stays as it was.
    if (remaining.Empty()) {
        files->removeFile(manifestPath);
    } else if (!installed.empty()) {
        left.AddMember("files", remaining, left.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        left.Accept(writer);
        files->writeStringToFile(std::string(buffer.GetString(), buffer.GetSize()), manifestPath);
    }
    files->purgeCachedEntries();
    return installed;
}
