// TDeepStack: a stack of its own for the walks that follow references from object to object, and the check that keeps them inside it.
#pragma once
#include <cstddef>
#include <functional>

// Export and import follow a reference by calling the referenced object's serializer from
// inside the referring one's, so the depth of the calls is the length of the longest chain of
// objects first met through one another: it grows with the library and is whatever an archive
// says. The walk runs on a large stack of its own on the calling thread (which keeps every
// model and transaction on that thread), and each step asks hasRoom first, so that no chain,
// however deep, overflows.
class TDeepStack {
 public:
  // Runs work on a stack of its own unless this thread is already on one; what work throws
  // is thrown again here. Without memory for a stack, work runs where it is (hasRoom then
  // watches the thread's own stack).
  static void run(const std::function<void()>& work);
  static bool isActive();
  // Whether the stack in use keeps the margin that one more object of the walk needs.
  static bool hasRoom();

  // Address space taken for each stack (pages are used as the walk reaches them); tests make
  // it small to reach the end of it.
  static constexpr size_t kDefaultSize = size_t(1) << 30;
  static size_t s_size;
  // What one step of the walk may need beyond the check, with the library calls it makes.
  static constexpr size_t kMargin = 256 * 1024;
};
