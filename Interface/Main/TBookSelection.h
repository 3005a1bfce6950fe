// TBookSelection: the books dragged from a shelf with their drag icons, grab offset and the room they need.
#pragma once
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Platform/Com/DataObject.h"
#include "Platform/Mfc/Mfc.h"

class CWnd;
class TBookModel;
class TPtrArray;

// One dragged book: its icon's grab offset and rectangle, and the book (one reference).
class TLGUI_API TDDIcon {
 public:
  // The offset is the icon window's top-left corner on the screen minus `point` (screen coordinates);
  // the rectangle is the icon's in the client coordinates of its top-level window.
  TDDIcon(CWnd* icon, CPoint point, TBookModel* book);
  explicit TDDIcon(TBookModel* book);
  TDDIcon(const TDDIcon&) = delete;
  TDDIcon& operator=(const TDDIcon&) = delete;

  int getXOffset() const { return m_xOffset; }
  int getYOffset() const { return m_yOffset; }
  const CRect& getRect() const { return m_rect; }
  TBookModel* getModel() { return m_book; }

 private:
  int m_xOffset = 0;
  int m_yOffset = 0;
  CRect m_rect;
  TModelPtr<TBookModel> m_book;
};

// Its address travels in the "TBookSelection" format; the shelf view that starts the drag owns it.
class TLGUI_API TBookSelection {
 public:
  static CLIPFORMAT gFormat;

  TBookSelection();
  ~TBookSelection();
  TBookSelection(const TBookSelection&) = delete;
  // Copies the four fields: the icon list is then shared, and left to the selection that made it.
  TBookSelection& operator=(const TBookSelection& other);

  TPtrArray* getDDIconList() { return m_icons; }
  // The selection takes the list (and its icons); its own list before goes.
  void setDDIconList(TPtrArray* icons);
  int getXOffset() const { return m_xOffset; }
  int getYOffset() const { return m_yOffset; }
  void setOffset(int x, int y) {
    m_xOffset = x;
    m_yOffset = y;
  }
  int getSelectionSize() const { return m_selectionSize; }
  void setSelectionSize(int size) { m_selectionSize = size; }

 protected:
  // Deletes every icon (each releasing its book), then empties the list.
  void emptyDDIconList();

 private:
  void dropOwnList();

  TPtrArray* m_icons;
  int m_xOffset = 0;
  int m_yOffset = 0;
  int m_selectionSize = 0;
  bool m_ownsIcons = true;
};
