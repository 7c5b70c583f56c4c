// The downloads manifest as ResourcesProxy reads it at start-up, over a download folder holding a few files:
// whatever the manifest says, only safely named files are installed, and nothing is written outside the
// install folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "game/platform/ResourcesProxy.h"

namespace {

namespace fs = std::filesystem;

fs::path& writable() {
    static fs::path path;
    return path;
}

void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In TMPDIR when set: every input writes a few files, which a memory file system makes cheap.
    std::string pattern = (fs::temp_directory_path() / "pendula-fuzz-manifest-XXXXXX").string();
    writable() = mkdtemp(pattern.data());
    engine::FileUtils::getInstance()->setWritablePath(writable().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path downloads = writable() / ResourcesProxy::kDownloadFolder;
    fs::remove_all(writable());
    // "a.json" holds "x" (CRC-32 8cdc1683), "texts/b.csb" holds "yy".
    put(downloads / "a.json", "x");
    put(downloads / "texts/b.csb", "yy");
    put(writable() / "outside.json", "o");
    put(downloads / ResourcesProxy::kManifestName, std::string(reinterpret_cast<const char*>(data), size));

    auto* proxy = new ResourcesProxy();
    for (const std::string& path : proxy->installDownloads())
        if (!ResourcesProxy::isSafeContentPath(path)) std::abort();
    for (const auto& entry : fs::recursive_directory_iterator(writable())) {
        const std::string relative = fs::relative(entry.path(), writable()).string();
        const bool known = relative == "outside.json" || relative.rfind("downloads", 0) == 0 ||
                           relative.rfind("content", 0) == 0;
        if (!known) std::abort();
    }
    engine::AutoreleasePool::shared().drain();
    return 0;
}
