#pragma once
// A manager kept for the whole run: the first copy that wakes becomes
// Instance and moves to the persistent scene; a copy that a later scene
// brings destroys its object in its awake (it never starts).

#include "platform/core/Engine.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

template <class T> class SingleInstance : public kb::Component {
public:
    static inline kb::Ref<T> Instance; // the single live manager

    void awake() override
    {
        if (Instance && !isInstance()) {
            engine().destroy(&gameObject());
            return;
        }
        Instance = static_cast<T*>(this);
        engine().dontDestroyOnLoad(gameObject());
    }

protected:
    bool isInstance() const { return Instance.get() == static_cast<const T*>(this); }
};
