#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Value.h"
#include "engine/io/JsonLimits.h"

namespace engine {

// Finds and reads the game's files, and writes files safely.
// Resource names resolve through an ordered list of search paths: the resource root first, then each added
// path (relative ones are taken under the root). Absolute names are used as they are.
// Writes are atomic: the data goes to a temporary file in the same directory, is flushed to disk, then
// renamed over the target, so a failed or interrupted write leaves the previous file whole.
// Value-map files are JSON: an object whose members are null, booleans, numbers (integers without a
// fraction or exponent read as ints, others as doubles), strings, arrays and objects.
// Main thread only.
class FileUtils {
public:
    // The process-wide instance.
    static FileUtils* getInstance();

    // --- Search paths ---------------------------------------------------------------------------------
    // The directory relative search paths live under (the package directory); "" means the working directory.
    void setResourceRoot(const std::string& directory);
    const std::string& getResourceRoot() const { return _root; }
    // Replaces the added search paths.
    void setSearchPaths(const std::vector<std::string>& paths);
    // Appends `path` (or puts it first with `front`); a path already in the list is not added again.
    void addSearchPath(const std::string& path, bool front = false);
    // The added paths as given.
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }
    // A directory searched before the resource root, with the same relative search paths under it: content
    // installed after the package (downloads) replaces package files of the same name. "" (the default) has
    // none.
    void setOverlayRoot(const std::string& directory);
    const std::string& getOverlayRoot() const { return _overlayRoot; }
    // The full path of the first existing file named `filename` under the overlay root and its search paths,
    // then the resource root and the search paths, in order; an absolute name is returned as it is; "" when
    // nothing matches.
    std::string fullPathForFilename(const std::string& filename) const;
    // True when `filename` resolves to an existing regular file.
    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& path) const;
    // Creates the directory and its parents; true when it exists afterwards.
    bool createDirectory(const std::string& path) const;

    // --- Writable directory ---------------------------------------------------------------------------
    // The directory for the game's own files, ending in '/': $XDG_DATA_HOME/pendula, else
    // ~/.local/share/pendula (created on demand), unless set.
    std::string getWritablePath() const;
    // Overrides the writable directory (tests, tools); "" restores the default.
    void setWritablePath(const std::string& directory);

    // --- Whole files ----------------------------------------------------------------------------------
    // The content of the resolved file; empty when it is missing or unreadable.
    std::string getStringFromFile(const std::string& filename) const;
    std::vector<uint8_t> getDataFromFile(const std::string& filename) const;
    // Replaces the file at `path` (used as given) atomically; false when anything fails (the old file stays).
    bool writeStringToFile(const std::string& data, const std::string& path) const;
    bool writeDataToFile(const std::vector<uint8_t>& data, const std::string& path) const;
    // Deletes the file at `path`; true when it is gone afterwards.
    bool removeFile(const std::string& path) const;

    // --- Value maps -----------------------------------------------------------------------------------
    // The map in the resolved file; empty when it is missing, unreadable or not a JSON object (logged).
    ValueMap getValueMapFromFile(const std::string& filename) const;
    // Parses JSON text into a map without recursion; false (and `out` empty) when it is not a JSON object
    // or nests deeper than kMaxJsonDepth (logged).
    static bool parseValueMap(const std::string& json, ValueMap& out);
    // The JSON text of `map`; false when it holds a non-finite number (JSON has none).
    static bool valueMapToJson(const ValueMap& map, std::string& out);
    // Writes `map` atomically as JSON; false on a non-finite number or a failed write.
    bool writeValueMapToFile(const ValueMap& map, const std::string& path) const;

    // Forgets cached name resolutions (after files were added under the search paths).
    void purgeCachedEntries() { _cache.clear(); }

private:
    FileUtils() = default;
    std::string resolve(const std::string& base, const std::string& filename) const;
    bool writeAtomically(const char* data, size_t size, const std::string& path) const;

    std::string _root;
    std::string _overlayRoot;
    std::vector<std::string> _searchPaths;
    std::string _writablePath;
    mutable std::unordered_map<std::string, std::string> _cache;
};

}  // namespace engine
