#pragma once

#include <list>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

// Boxed values used as notification bodies and in object containers.
// Every `create` returns an autoreleased object.

class Integer : public Ref {
public:
    static Integer* create(int value);
    int getValue() const { return _value; }

private:
    explicit Integer(int value) : _value(value) {}
    int _value;
};

class Float : public Ref {
public:
    static Float* create(float value);
    float getValue() const { return _value; }

private:
    explicit Float(float value) : _value(value) {}
    float _value;
};

class Bool : public Ref {
public:
    static Bool* create(bool value);
    bool getValue() const { return _value; }

private:
    explicit Bool(bool value) : _value(value) {}
    bool _value;
};

class String final : public Ref {
public:
    static String* create(std::string value);
    // `object` as a string object, or null (an exact type test: cheaper than a dynamic_cast, which the
    // text language would otherwise pay on every property it reads or sets).
    static String* of(Ref* object) {
        return object && typeid(*object) == typeid(String) ? static_cast<String*>(object) : nullptr;
    }
    const std::string& getString() const { return _value; }
    const char* getCString() const { return _value.c_str(); }
    // Changes the text; only for a holder that knows no one else sees the object (it holds the one
    // reference), since everyone else takes a string object's text as fixed.
    void setString(std::string value) { _value = std::move(value); }

private:
    explicit String(std::string value) : _value(std::move(value)) {}
    std::string _value;
};

// An ordered list of objects; holds one reference to each element.
class Array : public Ref {
public:
    static Array* create();
    ~Array() override;

    void addObject(Ref* object);
    void insertObject(Ref* object, size_t index);
    // Removes the first occurrence of `object`; nothing if absent.
    void removeObject(Ref* object);
    void removeObjectAtIndex(size_t index);
    void removeAllObjects();
    bool containsObject(const Ref* object) const;
    // Borrowed; null when out of range.
    Ref* getObjectAtIndex(size_t index) const;
    size_t count() const { return _items.size(); }
    const std::vector<Ref*>& items() const { return _items; }

    template <typename T>
    T* at(size_t index) const {
        return dynamic_cast<T*>(getObjectAtIndex(index));
    }

private:
    Array() = default;
    std::vector<Ref*> _items;
};

// A string-keyed dictionary of objects in insertion order; replacing a key moves it to the end.
// Holds one reference to each value. Lookups, inserts and removals take constant time (outside input fills
// dictionaries, so none of them may scan).
class Dictionary : public Ref {
public:
    static Dictionary* create();
    ~Dictionary() override;

    void setObject(Ref* object, const std::string& key);
    // Borrowed; null when absent.
    Ref* objectForKey(const std::string& key) const;
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();
    // Keys in insertion order.
    std::vector<std::string> allKeys() const;
    size_t count() const { return _entries.size(); }

    template <typename T>
    T* get(const std::string& key) const {
        return dynamic_cast<T*>(objectForKey(key));
    }

    // Convenience readers for boxed values; `fallback` when absent or of another type.
    int intForKey(const std::string& key, int fallback = 0) const;
    float floatForKey(const std::string& key, float fallback = 0.0f) const;
    bool boolForKey(const std::string& key, bool fallback = false) const;
    std::string stringForKey(const std::string& key, const std::string& fallback = "") const;

private:
    using Entries = std::list<std::pair<std::string, Ref*>>;

    Dictionary() = default;
    // The entries in insertion order, and where each key's entry is.
    Entries _entries;
    std::unordered_map<std::string, Entries::iterator> _index;
};

}  // namespace engine
