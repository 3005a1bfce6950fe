// The live iterator of the persistent arrays: an index read against the array at every step.
#pragma once
#include <utility>

namespace tldata {

// Interface is TPtrIterator or TStringIterator; Array gives getSize and getAt(index).
template <class Interface, class Array, class Derived>
class ArrayIterator : public Interface {
 public:
  explicit ArrayIterator(Array* array) : m_array(array) {}
  void reset() override { m_index = 0; }
  // Moves only onto an element: index + count must stay at most size - 1.
  bool skip(int count) override {
    if (count < 0 || m_index + count > m_array->getSize() - 1) return false;
    m_index += count;
    return true;
  }
  bool hasMoreElements() override { return m_array->getSize() - 1 >= m_index; }
  decltype(std::declval<Array&>().getAt(0)) nextElement() override { return m_array->getAt(m_index++); }
  // A clone starts again at the first element.
  Interface* clone() override { return new Derived(m_array); }

 private:
  Array* m_array;
  int m_index = 0;
};

}  // namespace tldata
