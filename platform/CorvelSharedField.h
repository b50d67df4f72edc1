#pragma once
// A model field an edit writes on the user interface's thread while the render
// reads it on the audio thread (a zone's level, a filter setting): each is
// written and read whole, never torn, and neither side waits. The refresh that
// follows the edit goes through the engine's parameter queue as before.
#include <atomic>

template <typename T>
inline void CorvelStoreShared(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

template <typename T>
inline T CorvelLoadShared(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
