// The context controller: its listener on the program-wide context and what it does when the current book changes.
#include "Control/TContextControler.h"

#include <cstring>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Os/Utils/TSound.h"

namespace {

constexpr int kLibraryMode = 1;
constexpr int kBookStandMode = 2;
constexpr int kBookMode = 4;
constexpr int kPageMode = 8;

}  // namespace

// Holds its controller without a reference: the controller removes and invalidates it first.
class TContextControlerListener : public TPropertyChangeListener {
 public:
  // The controler pointer adds no reference, so this listener does not keep its controller alive.
  // FinalRelease has to cut the link before the controller is destroyed.
  explicit TContextControlerListener(TContextControler* controler) : m_controler(controler) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    if (isValid()) m_controler->contextChanged(event);
  }

 private:
  TContextControler* m_controler;
};

// Without a program-wide context construction still succeeds. No listener is made then, and
// contextChanged is never reached through one.
HRESULT TContextControler::FinalConstruct() {
  m_context = TContextModel::gContext;
  if (!m_context) return S_OK;
  m_listener = new TContextControlerListener(this);
  m_context->addPropertyChangeListener(m_listener);
  return S_OK;
}

// Unregistering comes before invalidating, and both before the context is released. A notification
// that still reaches the listener afterwards stops at isValid and does not touch the controller.
void TContextControler::FinalRelease() {
  if (m_listener) {
    if (m_context) m_context->removePropertyChangeListener(m_listener);
    m_listener->invalidate();
    m_listener = nullptr;
  }
  m_context.Release();
}

void TContextControler::contextChanged(TPropertyChangeEvent* event) {
  const char* name = event->getPropertyName();
  if (!name || std::strcmp(name, TContextModel::T_CHANGE_BOOK) != 0 || !m_context) return;
  auto* oldBook = static_cast<TBookModel*>(event->getOldValue());
  auto* newBook = static_cast<TBookModel*>(event->getNewValue());
  const int mode = m_context->getViewMode();
  // Only book mode (4) and page mode (8) need a book to show, so library and book stand stay as
  // they are.
  if (!newBook && (mode == kBookMode || mode == kPageMode)) m_context->setViewMode(kBookStandMode, false);
  // Both books must exist and differ, so opening a first book or closing the last one is silent.
  if (mode != kLibraryMode && oldBook && newBook && oldBook != newBook) TSoundManager::PlayFromResource(kBookChangeSound);
}
