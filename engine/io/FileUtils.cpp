/*
 * Resolves resource names to paths, reads and atomically replaces whole files, and converts value
 * maps to and from JSON. Lookups go through fullPathForFilename, which remembers hits in a cache;
 * whatever changes a root or the search list must clear that cache. Both raw write methods end in
 * writeAtomically, and value maps reach it as JSON text. Parsing feeds reader events to
 * ValueBuilder, while toJson walks a finished value the other way.
 */
#include "engine/io/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/base/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

bool isAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

std::string joinPath(const std::string& directory, const std::string& name) {
    // An empty directory adds no slash, so an empty root yields a name relative to the working
    // directory instead of one under "/".
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts, while a directory or a
    // dangling link does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Builds a Value from the reader's events with a stack of its own (no recursion however deep the text
// nests) and refuses nesting deeper than kMaxJsonDepth.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
public:
    bool Null() { return add(Value()); }
    bool Bool(bool b) { return add(Value(b)); }
    bool Int(int i) { return add(Value(i)); }
    // Values up to INT_MAX stay ints; 3000000000 would not fit and becomes a double.
    bool Uint(unsigned u) { return add(u <= INT_MAX ? Value(static_cast<int>(u)) : Value(static_cast<double>(u))); }
    // Reached for integers outside the 32-bit range. A double holds integers exactly up to 2^53;
    // larger ones may be rounded.
    bool Int64(int64_t i) { return add(Value(static_cast<double>(i))); }
    bool Uint64(uint64_t u) { return add(Value(static_cast<double>(u))); }
    // A number too large for a double is refused: no file this engine writes holds one.
    bool Double(double d) { return std::isfinite(d) && add(Value(d)); }
    bool String(const char* text, rapidjson::SizeType length, bool) { return add(Value(std::string(text, length))); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        // The name waits here until its value arrives. The reader reports keys only inside an
        // object, so `_open` is not empty.
        _open.back().key.assign(text, length);
        return true;
    }
    bool StartObject() { return open(Value(ValueMap{})); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Value(ValueVector{})); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    Value& root() { return _root; }
    // True when the text nested too deep (the parse was stopped).
    bool tooDeep() const { return _tooDeep; }

private:
    struct Open {
        // Points into the tree under construction. It stays valid because a parent receives no
        // further element until its open child is closed, so the parent's vector cannot reallocate
        // meanwhile.
        Value* container;
        std::string key;
    };

    // Puts `value` where it belongs and returns where it went; the first of repeated names wins (a later
    // value goes to the discarded ones).
    Value* place(Value value) {
        if (_open.empty()) {
            _root = std::move(value);
            return &_root;
        }
        Open& top = _open.back();
        if (top.container->getType() == Value::Type::Vector) {
            top.container->vector().push_back(std::move(value));
            return &top.container->vector().back();
        }
        ValueMap& map = top.container->map();
        if (map.count(top.key)) {
            // A repeated name may carry a container whose children are still to come, so it needs
            // a real address. In {"a":1,"a":[2]} the 2 goes into the discarded array and "a"
            // remains 1.
            _discarded.push_back(std::move(value));
            return &_discarded.back();
        }
        return &map.emplace(top.key, std::move(value)).first->second;
    }

    bool add(Value value) {
        place(std::move(value));
        return true;
    }

    bool open(Value container) {
        // With 256 containers open, the next one is refused. Returning false makes the reader stop
        // with an error, and the flag lets the caller tell this from a syntax error.
        if (_open.size() >= kMaxJsonDepth) {
            _tooDeep = true;
            return false;
        }
        // The container is placed while its parent is still the innermost open one; only then does
        // it become the target for following values.
        _open.push_back({place(std::move(container)), {}});
        return true;
    }

    bool close() {
        _open.pop_back();
        return true;
    }

    Value _root;
    // Values of repeated keys, kept (at fixed addresses) only until the parse ends.
    std::list<Value> _discarded;
    std::vector<Open> _open;
    bool _tooDeep = false;
};

// Writes `value` depth first and returns false at the first non-finite number. The writer then
// holds partial text, which the caller must discard.
bool toJson(const Value& value, rapidjson::Writer<rapidjson::StringBuffer>& writer) {
    switch (value.getType()) {
        case Value::Type::Null:
            return writer.Null();
        case Value::Type::Bool:
            return writer.Bool(value.asBool());
        case Value::Type::Int:
            return writer.Int(value.asInt());
        case Value::Type::Double: {
            double d = value.asDouble();
            return std::isfinite(d) && writer.Double(d);
        }
        case Value::Type::String: {
            std::string s = value.asString();
            return writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
        }
        case Value::Type::Vector:
            writer.StartArray();
            for (const Value& item : value.asVector()) {
                if (!toJson(item, writer)) return false;
            }
            return writer.EndArray();
        case Value::Type::Map:
            writer.StartObject();
            for (const auto& [key, item] : value.asMap()) {
                writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
                if (!toJson(item, writer)) return false;
            }
            return writer.EndObject();
    }
    return false;
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    // Created on the first call and never deleted, so references to it stay valid until the
    // process ends.
    static FileUtils* instance = new FileUtils();
    return instance;
}

void FileUtils::setResourceRoot(const std::string& directory) {
    _root = directory;
    // Cached paths were found under the previous root and could hide the files of the new one.
    _cache.clear();
}

void FileUtils::setOverlayRoot(const std::string& directory) {
    _overlayRoot = directory;
    _cache.clear();
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    _searchPaths.clear();
    // Going through addSearchPath drops duplicates: "a", "b", "a" becomes "a", "b".
    for (const std::string& path : paths) addSearchPath(path);
    _cache.clear();
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    for (const std::string& existing : _searchPaths) {
        // The comparison is textual, so "hd" and "hd/" are two entries. An existing path keeps its
        // position even when `front` is set.
        if (existing == path) return;
    }
    if (front) {
        _searchPaths.insert(_searchPaths.begin(), path);
    } else {
        _searchPaths.push_back(path);
    }
    _cache.clear();
}

std::string FileUtils::resolve(const std::string& base, const std::string& filename) const {
    std::string candidate = joinPath(base, filename);
    return isRegularFile(candidate) ? candidate : std::string();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return "";
    // Existence is not checked here; isFileExist does that check itself.
    if (isAbsolute(filename)) return filename;
    auto cached = _cache.find(filename);
    if (cached != _cache.end()) {
        // A hit is checked again, so a deleted file leads to a new search. A file added later at
        // an earlier place in the order goes unnoticed until the cache is cleared.
        if (isRegularFile(cached->second)) return cached->second;
        _cache.erase(cached);
    }
    std::string found;
    if (!_overlayRoot.empty()) {
        found = resolve(_overlayRoot, filename);
        for (size_t i = 0; found.empty() && i < _searchPaths.size(); ++i) {
            // Absolute search paths do not lie under a root, so the overlay pass skips them and
            // the later pass uses them as they are. With overlay /dl, root /pkg and search path
            // hd, the order for a.png is /dl/a.png, /dl/hd/a.png, /pkg/a.png, /pkg/hd/a.png.
            if (!isAbsolute(_searchPaths[i])) found = resolve(joinPath(_overlayRoot, _searchPaths[i]), filename);
        }
    }
    if (found.empty()) found = resolve(_root, filename);
    for (size_t i = 0; found.empty() && i < _searchPaths.size(); ++i) {
        const std::string& path = _searchPaths[i];
        found = resolve(isAbsolute(path) ? path : joinPath(_root, path), filename);
    }
    // Only successes are remembered, so a name that was missing is found as soon as its file
    // appears.
    if (!found.empty()) _cache[filename] = found;
    return found;
}

bool FileUtils::isFileExist(const std::string& filename) const {
    std::string path = fullPathForFilename(filename);
    return !path.empty() && isRegularFile(path);
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool FileUtils::createDirectory(const std::string& path) const {
    std::error_code error;
    fs::create_directories(path, error);
    // create_directories also returns false when the directory already exists, so the final state
    // decides the result.
    return fs::is_directory(path, error);
}

std::string FileUtils::getWritablePath() const {
    std::string directory = _writablePath;
    if (directory.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        // A relative or empty XDG_DATA_HOME is ignored and the home directory is tried next.
        if (xdg && isAbsolute(xdg)) {
            directory = joinPath(xdg, "pendula");
        } else if (home && *home) {
            directory = joinPath(home, ".local/share/pendula");
        } else {
            directory = ".";
        }
    }
    // `directory` cannot be empty by now, which back() requires.
    if (directory.back() != '/') directory += '/';
    if (!isDirectoryExist(directory) && !createDirectory(directory))
        log("FileUtils: cannot create the writable directory %s", directory.c_str());
    return directory;
}

void FileUtils::setWritablePath(const std::string& directory) {
    _writablePath = directory;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::string path = fullPathForFilename(filename);
    if (path.empty()) return "";
    // Binary mode and stream-buffer iterators keep each byte, including whitespace and zeros.
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& filename) const {
    std::string text = getStringFromFile(filename);
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& path) const {
    return writeAtomically(data.data(), data.size(), path);
}

bool FileUtils::writeDataToFile(const std::vector<uint8_t>& data, const std::string& path) const {
    return writeAtomically(reinterpret_cast<const char*>(data.data()), data.size(), path);
}

bool FileUtils::writeAtomically(const char* data, size_t size, const std::string& path) const {
    if (path.empty() || path.back() == '/') {
        log("FileUtils: cannot write to '%s'", path.c_str());
        return false;
    }
    // The temporary file sits beside the target because rename cannot cross filesystems. mkstemp
    // overwrites the six X characters in place with a unique suffix.
    std::string tempPath = path + ".tmp.XXXXXX";
    int fd = ::mkstemp(tempPath.data());
    if (fd < 0) {
        log("FileUtils: cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = true;
    size_t written = 0;
    // write may accept fewer bytes than asked: if 4 of 10 are taken, the next call starts at
    // offset 4 with 6 left. An interrupted call is repeated. A size of 0 skips the loop and
    // produces an empty file.
    while (ok && written < size) {
        ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
        } else {
            written += static_cast<size_t>(n);
        }
    }
    // mkstemp creates the file as 0600; the game's files follow the usual umask instead.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // A umask of 022 gives mode 0644.
    ok = ok && ::fchmod(fd, 0666 & ~mask) == 0;
    // The data must reach the disk before the rename; otherwise a crash could leave the target
    // name on incomplete content.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        log("FileUtils: cannot write %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(tempPath.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string directory = fs::path(path).parent_path().string();
    // A bare name such as save.json has an empty parent, which means the working directory.
    int dirFd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool FileUtils::removeFile(const std::string& path) const {
    if (::unlink(path.c_str()) == 0) return true;
    // A file that was already absent counts as removed.
    return errno == ENOENT;
}

bool FileUtils::parseValueMap(const std::string& json, ValueMap& out) {
    // Cleared up front so that each failure return leaves `out` empty.
    out.clear();
    ValueBuilder builder;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(json.data(), json.size());
    // This wrapper skips a leading UTF-8 byte order mark, which the plain memory stream would pass
    // to the parser.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(stream);
    // The iterative flag keeps the reader's own nesting state off the call stack. Text after the
    // root value is an error too.
    if (reader.Parse<rapidjson::kParseIterativeFlag>(input, builder).IsError()) {
        if (builder.tooDeep()) log("FileUtils: JSON nested deeper than %zu levels refused", kMaxJsonDepth);
        return false;
    }
    // Valid JSON with another root, such as [1], is refused here.
    if (builder.root().getType() != Value::Type::Map) return false;
    out = std::move(builder.root().map());
    return true;
}

bool FileUtils::valueMapToJson(const ValueMap& map, std::string& out) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // `out` is assigned only after the whole map converted, so a failure leaves it unchanged.
    if (!toJson(Value(map), writer)) return false;
    out.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) const {
    ValueMap map;
    std::string path = fullPathForFilename(filename);
    if (path.empty() || !isFileExist(path)) return map;  // a missing file is an empty map, not an error
    if (!parseValueMap(getStringFromFile(path), map)) log("FileUtils: %s is not a JSON object", path.c_str());
    return map;
}

bool FileUtils::writeValueMapToFile(const ValueMap& map, const std::string& path) const {
    std::string json;
    // The text is complete before the disk is touched, so a refused map leaves the existing file
    // as it was.
    if (!valueMapToJson(map, json)) {
        log("FileUtils: %s not written: the map holds a non-finite number", path.c_str());
        return false;
    }
    return writeStringToFile(json, path);
}

}  // namespace engine
