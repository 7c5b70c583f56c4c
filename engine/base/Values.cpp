/*
 * Implements boxed values and the two containers that hold them, all sharing the reference count
 * of Ref. Each `create` hands the creator's reference to the autorelease pool, so a caller that
 * keeps an object past the next drain must retain it or store it in a container. The containers
 * retain on the way in and release on the way out, once their own storage is up to date, because a
 * release can run a destructor. Dictionary pairs a list, which keeps the order, with an index of
 * list iterators, which finds entries; both must change together.
 */
#include "engine/base/Values.h"

#include <algorithm>
#include <iterator>

namespace engine {

Integer* Integer::create(int value) {
    auto* object = new Integer(value);
    object->autorelease();
    return object;
}

Float* Float::create(float value) {
    auto* object = new Float(value);
    object->autorelease();
    return object;
}

Bool* Bool::create(bool value) {
    auto* object = new Bool(value);
    object->autorelease();
    return object;
}

String* String::create(std::string value) {
    auto* object = new String(std::move(value));
    object->autorelease();
    return object;
}

Array* Array::create() {
    auto* object = new Array();
    object->autorelease();
    return object;
}

Array::~Array() {
    removeAllObjects();
}

void Array::addObject(Ref* object) {
    if (!object) return;
    object->retain();
    _items.push_back(object);
}

void Array::insertObject(Ref* object, size_t index) {
    if (!object) return;
    object->retain();
    // An index past the end appends: with 3 items, index 10 is cut to 3, the end position.
    _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(std::min(index, _items.size())), object);
}

void Array::removeObject(Ref* object) {
    // Compares addresses, not contents: two Integer objects that both hold 5 are different
    // elements.
    auto it = std::find(_items.begin(), _items.end(), object);
    if (it == _items.end()) return;
    _items.erase(it);
    object->release();
}

void Array::removeObjectAtIndex(size_t index) {
    if (index >= _items.size()) return;
    Ref* object = _items[index];
    _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(index));
    object->release();
}

void Array::removeAllObjects() {
    std::vector<Ref*> old;
    // Emptied before the first release, so a destructor that reaches back into this array finds it
    // empty and cannot disturb the loop.
    old.swap(_items);
    for (Ref* object : old) object->release();
}

bool Array::containsObject(const Ref* object) const {
    return std::find(_items.begin(), _items.end(), object) != _items.end();
}

Ref* Array::getObjectAtIndex(size_t index) const {
    return index < _items.size() ? _items[index] : nullptr;
}

Dictionary* Dictionary::create() {
    auto* object = new Dictionary();
    object->autorelease();
    return object;
}

Dictionary::~Dictionary() {
    removeAllObjects();
}

void Dictionary::setObject(Ref* object, const std::string& key) {
    if (!object) {
        removeObjectForKey(key);
        return;
    }
    // Comes before the old value's release, so storing the same object again under its key takes
    // its count from 1 to 2 and back, not to zero.
    object->retain();
    auto found = _index.find(key);
    if (found == _index.end()) {
        _entries.emplace_back(key, object);
        _index.emplace(key, std::prev(_entries.end()));
        return;
    }
    // A replaced key moves to the end; its entry is moved, not rebuilt, so no key is copied again.
    _entries.splice(_entries.end(), _entries, found->second);
    // Splicing keeps list iterators valid, so the index still points at the moved entry and needs
    // no update.
    Ref* old = found->second->second;
    found->second->second = object;
    old->release();
}

Ref* Dictionary::objectForKey(const std::string& key) const {
    auto found = _index.find(key);
    return found == _index.end() ? nullptr : found->second->second;
}

void Dictionary::removeObjectForKey(const std::string& key) {
    auto found = _index.find(key);
    if (found == _index.end()) return;
    Ref* object = found->second->second;
    // The list entry goes first, because its iterator is stored in the index entry that the next
    // line destroys.
    _entries.erase(found->second);
    _index.erase(found);
    object->release();
}

void Dictionary::removeAllObjects() {
    Entries old;
    old.swap(_entries);
    _index.clear();
    for (auto& entry : old) entry.second->release();
}

std::vector<std::string> Dictionary::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(_entries.size());
    for (const auto& entry : _entries) keys.push_back(entry.first);
    return keys;
}

// Converts nothing: a key holding a Float or a String gives the fallback.
int Dictionary::intForKey(const std::string& key, int fallback) const {
    if (auto* v = get<Integer>(key)) return v->getValue();
    return fallback;
}

float Dictionary::floatForKey(const std::string& key, float fallback) const {
    if (auto* v = get<Float>(key)) return v->getValue();
    // An Integer also serves as a float, so a boxed 3 reads as 3.0f; intForKey has no such
    // conversion the other way.
    if (auto* v = get<Integer>(key)) return static_cast<float>(v->getValue());
    return fallback;
}

bool Dictionary::boolForKey(const std::string& key, bool fallback) const {
    if (auto* v = get<Bool>(key)) return v->getValue();
    return fallback;
}

std::string Dictionary::stringForKey(const std::string& key, const std::string& fallback) const {
    if (auto* v = get<String>(key)) return v->getString();
    return fallback;
}

}  // namespace engine
