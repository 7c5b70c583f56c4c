/*
 * Keeps a list in order of use and an index of iterators into it; both change together with the
 * byte count under one mutex.
 */
#include "server/pipeline/ReplyCache.h"

ReplyCache::Bytes ReplyCache::find(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _index.find(key);
    if (found == _index.end()) return nullptr;
    // Splicing relinks the node without copying it, so the iterator in the index stays valid.
    _order.splice(_order.begin(), _order, found->second);
    return found->second->bytes;
}

void ReplyCache::put(const std::string& key, Bytes bytes) {
    if (!bytes) return;
    Entry entry{key, std::move(bytes)};
    const size_t added = cost(entry);
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _index.find(key);
    if (found != _index.end()) {
        _bytes -= cost(*found->second);
        _order.erase(found->second);
        _index.erase(found);
    }
    // Checked after the old entry is gone: an oversized replacement leaves nothing under the key.
    if (added > _maxBytes) return;
    _order.push_front(std::move(entry));
    _index.emplace(key, _order.begin());
    _bytes += added;
    while (_bytes > _maxBytes) {
        _bytes -= cost(_order.back());
        _index.erase(_order.back().key);
        _order.pop_back();
    }
}

size_t ReplyCache::bytes() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _bytes;
}

size_t ReplyCache::size() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _order.size();
}
