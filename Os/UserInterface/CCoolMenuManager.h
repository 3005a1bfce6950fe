// CCoolMenuManager: a window hook that draws the popup menus of a frame itself, with button images, 3-D check marks and the commands' key names.
#pragma once
#include <map>
#include <set>
#include <vector>

#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/CSubclassWnd.h"
#include "Platform/Win32/SystemPictures.h"

// The items of a popup are owner-drawn only while the menu loop runs: they are converted when the popup
// opens and turned back when the loop ends, so that at other times the menus hold plain texts (with the
// key names appended).
class CCoolMenuManager : public CSubclassWnd {
  DECLARE_DYNAMIC(CCoolMenuManager)
 public:
  CCoolMenuManager();
  ~CCoolMenuManager() override;

  void Install(CFrameWnd* frame, CWnd* wnd = nullptr);
  BOOL LoadToolbar(UINT toolbarId);
  BOOL LoadToolbars(const UINT* ids, int count);
  virtual void Destroy();
  virtual void Refresh();
  // Appends the command's key names to the text (after a tab; ", " between two); whether any were.
  BOOL AppendAccelName(CString& text, UINT commandId);
  static void FixMFCDotBitmap();
  static HBITMAP GetMFCDotBitmap();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void OnInitMenuPopup(CMenu* menu, UINT index, BOOL sysMenu);
  virtual BOOL OnMeasureItem(LPMEASUREITEMSTRUCT measure);
  virtual BOOL OnDrawItem(LPDRAWITEMSTRUCT draw);
  virtual LRESULT OnMenuChar(UINT ch, UINT flags, CMenu* menu);
  virtual void OnMenuSelect(UINT item, UINT flags, HMENU menu);

  BOOL m_bShowButtons = TRUE;
  BOOL m_bAutoAccel = TRUE;
  CSize m_szBitmap;
  CSize m_szButton;

  static CString m_stgAltName;
  static CString m_stgCtrlName;
  static CString m_stgShiftName;

  // The data of a converted item; its signature tells it from any other item data.
  struct CMyItemData {
    static constexpr long kSignature = 0x0D0A0D0A;
    long magicNum = kSignature;
    ULONG_PTR originalData = 0;
    UINT originalType = 0;
    CDib* pImage = nullptr;  // not owned
    CString text;
    bool namesAppended = false;
  };

 protected:
  void ConvertMenu(CMenu* menu, UINT index, BOOL sysMenu, BOOL toOwnerDraw);
  void LoadAccel(HACCEL accel);
  CFont* GetMenuFont();
  CDib* imageOf(UINT commandId);
  CMyItemData* ourData(ULONG_PTR data) const;
  CMyItemData* newItemData();
  void deleteItemData(CMyItemData* data);
  void DrawMenuText(CDC* dc, CRect rect, const CString& text, COLORREF color);

  CFrameWnd* m_pFrame = nullptr;
  std::vector<UINT> m_toolbars;
  std::map<UINT, CDib*> m_images;       // owned
  std::vector<ACCEL> m_accel;           // each command field: the distance back to the command's previous entry
  std::map<UINT, int> m_lastAccel;      // command -> its last entry in m_accel
  CFont m_fontMenu;
  std::vector<HMENU> m_converted;       // newest first
  std::set<CMyItemData*> m_itemData;    // every item data made here and not yet given back
};
