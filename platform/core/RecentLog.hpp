#pragma once
// The last N entries of a record that never grows beyond them: the audio
// sources' plays and the animators' writes, kept for tests and the trace.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kb {

template <class T, std::size_t N> class RecentLog {
public:
    void push(T item)
    {
        if (items_.size() < N)
            items_.push_back(std::move(item));
        else
            items_[static_cast<std::size_t>(total_ % N)] = std::move(item);
        ++total_;
    }
    // Oldest first.
    std::vector<T> inOrder() const
    {
        std::vector<T> out;
        out.reserve(items_.size());
        const std::size_t n = items_.size();
        const std::size_t first = total_ > N ? static_cast<std::size_t>(total_ % N) : 0;
        for (std::size_t i = 0; i < n; ++i) out.push_back(items_[(first + i) % n]);
        return out;
    }
    const T* last() const { return items_.empty() ? nullptr : &items_[static_cast<std::size_t>((total_ - 1) % N)]; }
    // Every entry ever pushed, kept or not.
    std::uint64_t total() const { return total_; }
    // The kept entries, in no particular order.
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<T> items_;
    std::uint64_t total_ = 0;
};

} // namespace kb
