#pragma once
// An owning list of objects: Add appends and returns the index, Clear destroys every object.
#include <memory>
#include <vector>

namespace browser {

template <class T> class TObjList {
public:
    TObjList() = default;
    TObjList(const TObjList&) = delete;
    TObjList& operator=(const TObjList&) = delete;
    ~TObjList() { Clear(); }

    int Add(std::unique_ptr<T> item)
    {
        items_.push_back(std::move(item));
        return static_cast<int>(items_.size()) - 1;
    }
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    T* Items(int index) const
    {
        return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
    }
    void Reserve(int n) { items_.reserve(static_cast<size_t>(n)); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

} // namespace browser
