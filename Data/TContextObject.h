// TContextObject: the part of the application's context that survives a restart, one per library database.
#pragma once
#include "Data/TDBObject.h"

class TBook;

// Default property object: LONG "Sticker_Color" 1, "Highlighter_Color" 1, "Panel_Page" 0.
// The setters store any value; the book is not owned. Callers hold a transaction of the
// library database.
class TContextObject : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TContextObject)

 public:
  // The library mode.
  static constexpr int kNewViewMode = 1;

  TContextObject();
  explicit TContextObject(TDBProbeTag tag) : TDBObject(tag) {}
  ~TContextObject() noexcept(false) override;

  // -1 when it cannot be read.
  int getViewMode();
  void setViewMode(int mode);
  // -1 when it cannot be read.
  int getBookCase();
  void setBookCase(int bookCase);
  bool isOnline();
  void setOnline(bool online);
  TBook* getBook();
  void setBook(TBook* book);
  bool isWizardMode();
  void setWizardMode(bool wizard);

 private:
  friend struct TLDataLayouts;
  int m_viewMode = kNewViewMode;
  int m_bookCase = 0;
  bool m_online = false;
  bool m_wizardMode = false;
  TBook* m_book = nullptr;
};
