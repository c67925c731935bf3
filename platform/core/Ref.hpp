#pragma once
// Engine objects and the references scripts hold to them.
//
// Every scene object and component carries a small liveness record. A Ref<T>
// shares that record, so it can tell when its target is gone (never set,
// destroyed at the end of a frame, or unloaded with its scene). Reaching
// through a dead Ref throws MissingObject; the engine catches it at the
// boundary of the callback, sequence step or button action that made the
// access, logs one line and carries on. No dangling pointer is ever followed.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kb {

// Thrown when a script reaches an object that is not there. Only the engine
// catches it.
class MissingObject : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shared, non-atomic liveness record: the whole engine runs on one thread.
struct Life {
    std::uint32_t refs = 1;
    bool alive = true;
};

class Object {
public:
    Object()
        : life_(new Life)
    {
    }
    virtual ~Object() { release(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    bool alive() const { return life_ && life_->alive; }
    Life* life() const { return life_; }

protected:
    // The object is gone for every reference from now on.
    void release()
    {
        if (!life_) return;
        life_->alive = false;
        if (--life_->refs == 0) delete life_;
        life_ = nullptr;
    }

private:
    Life* life_;
};

std::string describeMissing(const char* what);

// GCC 12 cannot follow the reference count across inlined copies and warns of
// a use after free that cannot happen: a copy only exists while its source holds
// a count.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p)
        : p_(p)
        , life_(p ? p->life() : nullptr)
    {
        acquire();
    }
    Ref(T& p)
        : Ref(&p)
    {
    }
    Ref(const Ref& o)
        : p_(o.p_)
        , life_(o.life_)
    {
        acquire();
    }
    Ref(Ref&& o) noexcept
        : p_(o.p_)
        , life_(o.life_)
    {
        o.p_ = nullptr, o.life_ = nullptr;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o)
        : Ref(o.get())
    {
    }
    ~Ref() { drop(); }
    Ref& operator=(Ref o) noexcept
    {
        std::swap(p_, o.p_);
        std::swap(life_, o.life_);
        return *this;
    }

    explicit operator bool() const { return p_ && life_->alive; }
    bool missing() const { return !*this; }
    // The target, or nullptr when it is gone.
    T* get() const { return *this ? p_ : nullptr; }
    // The target; throws MissingObject when it is gone.
    T& operator*() const { return *checked(); }
    T* operator->() const { return checked(); }
    T* checked() const
    {
        if (!*this) throw MissingObject(describeMissing(p_ ? "destroyed object" : "unset reference"));
        return p_;
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }

private:
    void acquire()
    {
        if (life_) ++life_->refs;
    }
    void drop()
    {
        if (life_ && --life_->refs == 0) delete life_;
        life_ = nullptr;
        p_ = nullptr;
    }
    T* p_ = nullptr;
    Life* life_ = nullptr;
};

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

// An array field filled in by the scene. Indexing past its end is a missing
// object, like an unset entry.
template <class T> class Refs {
public:
    Refs() = default;
    Refs(std::initializer_list<Ref<T>> l)
        : v_(l)
    {
    }
    const Ref<T>& operator[](std::size_t i) const
    {
        if (i >= v_.size())
            throw MissingObject(
                describeMissing(("array entry " + std::to_string(i) + " of " + std::to_string(v_.size())).c_str()));
        return v_[i];
    }
    // Signed index: a negative index is missing too.
    const Ref<T>& operator[](int i) const
    {
        if (i < 0) throw MissingObject(describeMissing(("array entry " + std::to_string(i)).c_str()));
        return (*this)[static_cast<std::size_t>(i)];
    }
    std::size_t size() const { return v_.size(); }
    int length() const { return static_cast<int>(v_.size()); }
    void push_back(Ref<T> r) { v_.push_back(std::move(r)); }
    void resize(std::size_t n) { v_.resize(n); }
    Ref<T>& slot(std::size_t i)
    {
        if (i >= v_.size()) v_.resize(i + 1);
        return v_[i];
    }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }

private:
    std::vector<Ref<T>> v_;
};

} // namespace kb
