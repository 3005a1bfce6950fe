// The index walks of the persistent arrays' searches.
#pragma once

namespace tldata {

// The first index from start (a negative start counts as 0) below size where matches(i).
template <class Match>
int findForward(int size, int start, Match matches) {
  for (int i = start < 0 ? 0 : start; i < size; ++i)
    if (matches(i)) return i;
  return -1;
}

// The first index from `from` (at most size - 1) down to 0 where matches(i).
template <class Match>
int findBackward(int size, int from, Match matches) {
  for (int i = from < size ? from : size - 1; i >= 0; --i)
    if (matches(i)) return i;
  return -1;
}

}  // namespace tldata
