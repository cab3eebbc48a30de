#pragma once
// A sequence whose copies share their elements until one of them is changed: the settings record
// is copied into every window, page and flow, and a user with many credentials would otherwise
// pay a full copy of them each time, for copies that are mostly only read.
//
// Reading (const access) never copies. Anything that may change the elements (the non-const
// accessors included, even when only used to read) first makes the elements this object's own,
// copying them only when another object shares them. Copies may go to other threads: a copy
// shares nothing that either side changes. Iterators and references are those of the elements
// as they were when taken: a non-const access to elements shared with a copy moves them to
// storage of this object's own, as a change of a std::vector may move its elements, so an
// iterator taken before it (a const one, say) no longer belongs to the sequence.
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class SharedVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reference = T&;
    using const_reference = const T&;

    SharedVector() = default;
    SharedVector(std::initializer_list<T> values) : m_data(std::make_shared<std::vector<T>>(values)) {}
    SharedVector(std::vector<T> values) : m_data(std::make_shared<std::vector<T>>(std::move(values))) {}

    // Reading.
    size_type size() const { return Read().size(); }
    bool empty() const { return Read().empty(); }
    const T& operator[](size_type index) const { return Read()[index]; }
    const T& at(size_type index) const { return Read().at(index); }
    const T& front() const { return Read().front(); }
    const T& back() const { return Read().back(); }
    const_iterator begin() const { return Read().begin(); }
    const_iterator end() const { return Read().end(); }
    const_iterator cbegin() const { return Read().begin(); }
    const_iterator cend() const { return Read().end(); }
    // The elements as a vector, without copying them.
    const std::vector<T>& Elements() const { return Read(); }

    // Changing.
    T& operator[](size_type index) { return Own()[index]; }
    T& at(size_type index) { return Own().at(index); }
    T& front() { return Own().front(); }
    T& back() { return Own().back(); }
    iterator begin() { return Own().begin(); }
    iterator end() { return Own().end(); }
    void push_back(const T& value)
    {
        T copy(value);  // it may be one of the elements
        Own().push_back(std::move(copy));
    }
    void push_back(T&& value) { Own().push_back(std::move(value)); }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        return Own().emplace_back(std::forward<Args>(args)...);
    }
    iterator insert(const_iterator position, const T& value)
    {
        const auto index = position - Read().begin();
        T copy(value);
        std::vector<T>& own = Own();
        return own.insert(own.begin() + index, std::move(copy));
    }
    iterator erase(const_iterator position)
    {
        const auto index = position - Read().begin();
        std::vector<T>& own = Own();
        return own.erase(own.begin() + index);
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        const auto from = first - Read().begin();
        const auto to = last - Read().begin();
        std::vector<T>& own = Own();
        return own.erase(own.begin() + from, own.begin() + to);
    }
    void clear() { m_data.reset(); }
    void resize(size_type count) { Own().resize(count); }
    void resize(size_type count, const T& value)
    {
        T copy(value);
        Own().resize(count, copy);
    }
    void reserve(size_type count) { Own().reserve(count); }

    // True when both hold the same elements (at once when they share them).
    friend bool operator==(const SharedVector& a, const SharedVector& b)
    {
        return a.m_data == b.m_data || a.Read() == b.Read();
    }

private:
    const std::vector<T>& Read() const
    {
        static const std::vector<T> none;
        return m_data ? *m_data : none;
    }
    std::vector<T>& Own()
    {
        if (!m_data) {
            m_data = std::make_shared<std::vector<T>>();
        } else if (m_data.use_count() != 1) {
            m_data = std::make_shared<std::vector<T>>(*m_data);
        } else {
            // The last other owner let go with a release; what it read of the elements happened
            // before the change that follows.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *m_data;
    }

    std::shared_ptr<std::vector<T>> m_data;  // null: no elements
};
