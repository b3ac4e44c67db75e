// Intrusively counted objects: handles are boost::intrusive_ptr, counts change atomically so
// handles may be copied and dropped on any thread, and the object is destroyed exactly once by
// whichever thread drops the last reference.
#ifndef VEKMIDI_REFCOUNTEDOBJECT_H
#define VEKMIDI_REFCOUNTEDOBJECT_H

#include <atomic>
#include <cstdint>

namespace vekcore::utility {

class RefCountedInterface {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  virtual ~RefCountedInterface() = default;
};

class RefCountedObject : public virtual RefCountedInterface {
 public:
  RefCountedObject(const RefCountedObject&) = delete;
  RefCountedObject& operator=(const RefCountedObject&) = delete;

  void AddRef() override { count.fetch_add(1, std::memory_order_relaxed); }

  void Release() override {
    // acq_rel: every use of the object by other holders happens before its destruction.
    if (count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // A destructor that briefly takes and drops a handle to its own object brings the count
    // to zero a second time; the flag keeps that from destroying the object again.
    if (beingDestroyed.exchange(true, std::memory_order_acq_rel)) return;
    delete this;
  }

  std::uint32_t GetRefCount() const { return count.load(std::memory_order_acquire); }

 protected:
  RefCountedObject() = default;  // a new object has no reference until a handle takes one
  ~RefCountedObject() override = default;

 private:
  std::atomic<std::uint32_t> count{0};
  std::atomic<bool> beingDestroyed{false};
};

inline void intrusive_ptr_add_ref(RefCountedInterface* object) { object->AddRef(); }
inline void intrusive_ptr_release(RefCountedInterface* object) { object->Release(); }

}  // namespace vekcore::utility

#endif
