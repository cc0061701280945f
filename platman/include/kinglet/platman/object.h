// Reference counting for the Platform Manager objects. Every object handed out
// through an out-parameter carries one reference that the receiver releases.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace kinglet::platman {

struct IObject {
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IObject() = default;
};

// Implements AddRef/Release for a class derived from one of the interfaces.
template <class Interface> class RefCounted : public Interface {
public:
    uint32_t AddRef() override { return ++m_references; }
    uint32_t Release() override {
        uint32_t left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ~RefCounted() override = default;

private:
    std::atomic<uint32_t> m_references{1};
};

// Owning pointer that releases its object. Ref<T>::Adopt takes the reference
// an out-parameter delivered; Share adds one of its own.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(const Ref& other) : m_object(other.m_object) {
        if (m_object)
            m_object->AddRef();
    }
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref() {
        if (m_object)
            m_object->Release();
    }

    static Ref Adopt(T* object) {
        Ref r;
        r.m_object = object;
        return r;
    }
    static Ref Share(T* object) {
        if (object)
            object->AddRef();
        return Adopt(object);
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Hands the reference to an out-parameter.
    T* Detach() { return std::exchange(m_object, nullptr); }
    // For out-parameters: releases what is held and gives the slot to fill.
    T** Put() {
        *this = Ref();
        return &m_object;
    }

private:
    T* m_object = nullptr;
};

} // namespace kinglet::platman
