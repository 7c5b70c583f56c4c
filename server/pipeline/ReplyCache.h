#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// Compressed replies that are the same for every player who gets them (a stored run handed out as an
// opponent), kept so that each is compressed once. Least recently used entries go first once the bytes held
// pass the bound. Any thread.
class ReplyCache {
public:
    using Bytes = std::shared_ptr<const std::string>;

    // Keeps at most `maxBytes` of replies and keys (0 keeps nothing).
    explicit ReplyCache(size_t maxBytes) : _maxBytes(maxBytes) {}

    // The reply kept under `key`, or null; a hit makes it the most recently used.
    Bytes find(const std::string& key);
    // Keeps `bytes` under `key` (replacing what was there), then drops the least recently used entries over
    // the bound. A reply larger than the whole bound is not kept.
    void put(const std::string& key, Bytes bytes);

    // Bytes held (replies and keys).
    size_t bytes() const;
    // Replies held.
    size_t size() const;

private:
    struct Entry {
        std::string key;
        Bytes bytes;
    };
    static size_t cost(const Entry& entry) { return entry.key.size() + entry.bytes->size(); }

    const size_t _maxBytes;
    mutable std::mutex _mutex;
    // Most recently used first.
    std::list<Entry> _order;
    std::unordered_map<std::string, std::list<Entry>::iterator> _index;
    size_t _bytes = 0;
};
