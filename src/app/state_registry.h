#pragma once
// The shared-state registry: one item per type, registered once, living to the end of the run.
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace qovi {

class StateRegistry {
 public:
  // Registers an item under its type; a second item of the same type is ignored.
  template <class T>
  void manage(std::string name, std::shared_ptr<T> item) {
    if (find(typeid(T))) return;
    items_.push_back({typeid(T), std::move(name), std::move(item)});
  }

  // The item of that type, or null when none was registered.
  template <class T>
  std::shared_ptr<T> get() const {
    const Item* item = find(typeid(T));
    return item ? std::static_pointer_cast<T>(item->value) : nullptr;
  }

  // Names in registration order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Item& i : items_) out.push_back(i.name);
    return out;
  }

 private:
  struct Item {
    std::type_index type;
    std::string name;
    std::shared_ptr<void> value;
  };

  const Item* find(std::type_index type) const {
    for (const Item& i : items_) {
      if (i.type == type) return &i;
    }
    return nullptr;
  }

  std::vector<Item> items_;
};

}  // namespace qovi
