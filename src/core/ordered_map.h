#pragma once

#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace core {

// A map that keeps its entries in the order they were first put in, so rows read from the store reach every
// reader in the store's order. Lookups scan: the maps it serves hold a dozen entries.
template <class Key, class Value>
class OrderedMap {
  public:
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    // A key given twice keeps its first place and value, as emplace does.
    OrderedMap(std::initializer_list<value_type> entries) {
        for (const value_type& entry : entries) emplace(entry.first, entry.second);
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    iterator find(const Key& key) {
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
            if (entry->first == key) return entry;
        return entries_.end();
    }
    const_iterator find(const Key& key) const {
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
            if (entry->first == key) return entry;
        return entries_.end();
    }
    std::size_t count(const Key& key) const { return find(key) == end() ? 0 : 1; }

    Value& at(const Key& key) { return checked(find(key))->second; }
    const Value& at(const Key& key) const { return checked(find(key))->second; }

    // A new key goes to the end; an existing one keeps its place.
    Value& operator[](const Key& key) { return emplace(key, Value{}).first->second; }
    std::pair<iterator, bool> emplace(const Key& key, Value value) {
        const iterator found = find(key);
        if (found != end()) return {found, false};
        entries_.emplace_back(key, std::move(value));
        return {std::prev(entries_.end()), true};
    }

  private:
    template <class Iterator>
    Iterator checked(Iterator found) const {
        if (found == entries_.end()) throw std::out_of_range("OrderedMap::at: no such key");
        return found;
    }

    std::vector<value_type> entries_;
};

}  // namespace core
