#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// Intrusive reference count shared by every engine object that lives in the scene tree.
// A new object starts with one reference owned by its creator; autorelease hands that
// reference to the pool, which drops it at the end of the frame. The count is atomic: worlds
// stepped on several threads (a game server's rooms) share the same frames and textures.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    Ref* autorelease();
    uint32_t getReferenceCount() const { return _referenceCount.load(std::memory_order_relaxed); }

protected:
    Ref() = default;

private:
    std::atomic<uint32_t> _referenceCount{1};
};

// Holds autoreleased objects until the director drains it once per frame. Each thread has
// its own (shared() is the calling thread's); whoever steps a world drains it.
class AutoreleasePool {
public:
    static AutoreleasePool& shared();
    void add(Ref* object);
    void drain();
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

// Holds one reference for a scope: an object whose own handler is running stays alive even when
// the handler removes it from the tree.
class KeepAlive {
public:
    explicit KeepAlive(Ref* ref) : _ref(ref) { _ref->retain(); }
    ~KeepAlive() { _ref->release(); }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    Ref* _ref;
};

// Hands a new object's first reference to the pool and returns it, for create() functions.
template <typename T> inline T* autoreleased(T* object) {
    object->autorelease();
    return object;
}

template <typename T> inline void safeRelease(T*& p) {
    if (p) {
        p->release();
        p = nullptr;
    }
}

} // namespace engine
