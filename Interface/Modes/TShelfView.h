// TShelfView: one shelf of a bookcase (here its model, flags and geometry, without book windows).
#pragma once
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"

class TBookIcon;
class TMediumModel;
class TSortedBookArray;

class TLGUI_API TShelfView : public TWnd {
  DECLARE_DYNAMIC(TShelfView)
 public:
  TShelfView(int libraryFlag, int index, int placementMode);
  ~TShelfView() override;

  // The books area of "SHELF_RES" when the look has the record; else the whole shelf.
  static bool initResources(HINSTANCE lookModule);
  static void exitResources() {}
  // Its width is the unit of every location on a shelf.
  static CRect getBooksArea();

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void setModel(TMediaContainerModel* shelf) { m_shelf = shelf; }
  TMediaContainerModel* getModel() { return m_shelf; }
  void setLibraryFlag(int flag) { m_libraryFlag = flag; }
  int getLibraryFlag() const { return m_libraryFlag; }
  int getIndex() const { return m_index; }
  int getPlacementMode() const { return m_placementMode; }
  int getFillCount() const { return m_fillCount; }
  void rebuildBookIcons() { ++m_fillCount; }
  void detachBookIcons() {}
  TBookIcon* findBookIcon(TMediumModel*) { return nullptr; }
  // The book windows in order of location; null while the shelf has none.
  TSortedBookArray* getBookIcons() { return m_pBookIcons; }

 protected:
  TModelPtr<TMediaContainerModel> m_shelf;
  int m_libraryFlag;
  int m_index;
  int m_placementMode;
  int m_fillCount = 0;
  TSortedBookArray* m_pBookIcons = nullptr;
};
