// CCoolMenuManager: converting popups to owner-drawn items and back, measuring and drawing them, key names and mnemonics.
#include "Os/UserInterface/CCoolMenuManager.h"

#include <algorithm>
#include <cctype>

// Turns the plain items of a popup into owner-drawn ones when it opens, draws them with command
// images and key names, and turns them back when the menu closes. The hooked window's messages
// drive this: WM_INITMENUPOPUP converts, the measure, draw and menu-character messages serve
// converted items, and the closing WM_MENUSELECT restores. A record per item, reached through the
// item's data value, carries text, image and former data between these steps, and a set of live
// records tells them from foreign data. Images and the menu font are cached, and dropped when
// system settings change.
IMPLEMENT_DYNAMIC(CCoolMenuManager, CSubclassWnd)

CString CCoolMenuManager::m_stgAltName;
CString CCoolMenuManager::m_stgCtrlName;
CString CCoolMenuManager::m_stgShiftName;

namespace {
constexpr UINT kAltNameId = 504, kCtrlNameId = 505, kShiftNameId = 506;
const LPCSTR kToolbarType = MAKEINTRESOURCE(241);
constexpr int kMaxItemText = 256;

WORD readWord(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
}  // namespace

// With small icons of 16 by 16 the button starts as 20 by 19. It is computed from m_szBitmap,
// which must therefore be declared before it in the class. The key names are static, so each new
// manager loads them again for all.
CCoolMenuManager::CCoolMenuManager()
    : m_szBitmap(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON) - 1),
      m_szButton(m_szBitmap + CSize(4, 4)) {
  m_stgAltName.LoadString(kAltNameId);
  m_stgCtrlName.LoadString(kCtrlNameId);
  m_stgShiftName.LoadString(kShiftNameId);
  FixMFCDotBitmap();
}

CCoolMenuManager::~CCoolMenuManager() {
  // Items still converted get their own data back before the manager's goes.
  for (HMENU menu : std::exchange(m_converted, {})) ConvertMenu(CMenu::FromHandle(menu), 0, FALSE, FALSE);
  Destroy();
}

void CCoolMenuManager::Install(CFrameWnd* frame, CWnd* wnd) {
  m_pFrame = frame;
  HookWindow(wnd ? wnd : frame);
}

void CCoolMenuManager::Destroy() {
  for (auto& [id, dib] : m_images) delete dib;
  m_images.clear();
  m_toolbars.clear();
  m_fontMenu.DeleteObject();
  m_accel.clear();
  m_lastAccel.clear();
}

void CCoolMenuManager::Refresh() {
  // A copy is needed because Destroy empties the list and LoadToolbar fills it again. Images that
  // imageOf found on demand come back at their next lookup.
  std::vector<UINT> toolbars = m_toolbars;
  Destroy();
  for (UINT id : toolbars) LoadToolbar(id);
}

BOOL CCoolMenuManager::LoadToolbars(const UINT* ids, int count) {
  BOOL all = TRUE;
  // LoadToolbar stands before && so that a failure does not keep the remaining toolbars from being
  // loaded.
  for (int i = 0; i < count; ++i) all = LoadToolbar(ids[i]) && all;
  return all;
}

BOOL CCoolMenuManager::LoadToolbar(UINT toolbarId) {
  LPCSTR name = MAKEINTRESOURCE(toolbarId);
  HINSTANCE module = AfxFindResourceHandle(name, kToolbarType);
  HRSRC found = ::FindResource(module, name, kToolbarType);
  if (!found) return FALSE;
  const auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(module, found)));
  const DWORD size = ::SizeofResource(module, found);
  if (!data || size < 8) return FALSE;
  const CSize image(readWord(data + 2), readWord(data + 4));
  const int count = readWord(data + 6);
  // The resource is an 8-byte header followed by a two-byte command per button, so 10 buttons need
  // 28 bytes. A shorter one is refused before the loop could read past its end.
  if (size < DWORD(8 + 2 * count)) return FALSE;
  // The first toolbar loaded sets the image size for all; a later one of another size is refused
  // and not recorded for Refresh.
  if (m_toolbars.empty()) {
    m_szBitmap = image;
    m_szButton = image + CSize(4, 4);
  } else if (image != m_szBitmap) {
    return FALSE;
  }
  for (int i = 0; i < count; ++i) {
    const UINT command = readWord(data + 8 + 2 * i);
    if (!command || m_images.count(command)) continue;
    auto* dib = new CDib;
    if (dib->Load(command, LR_LOADMAP3DCOLORS)) m_images[command] = dib;
    else delete dib;
  }
  m_toolbars.push_back(toolbarId);
  return TRUE;
}

CDib* CCoolMenuManager::imageOf(UINT commandId) {
  // The returned image stays owned by m_images. Failed loads are not remembered, so a command
  // without an image is looked for again at the next call.
  if (auto it = m_images.find(commandId); it != m_images.end()) return it->second;
  if (!commandId) return nullptr;
  auto* dib = new CDib;
  if (!dib->Load(commandId, LR_LOADMAP3DCOLORS)) {
    delete dib;
    return nullptr;
  }
  m_images[commandId] = dib;
  return dib;
}

CFont* CCoolMenuManager::GetMenuFont() {
  if (!m_fontMenu.m_hObject) {
    NONCLIENTMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    m_fontMenu.CreateFontIndirect(&metrics.lfMenuFont);
  }
  return &m_fontMenu;
}

// Item data of other owners may be any number: it is recognised by looking it up among what this manager
// made, never by reading through it.
CCoolMenuManager::CMyItemData* CCoolMenuManager::ourData(ULONG_PTR data) const {
  auto* mine = reinterpret_cast<CMyItemData*>(data);
  if (!mine || !m_itemData.count(mine)) return nullptr;
  return mine->magicNum == CMyItemData::kSignature ? mine : nullptr;
}

CCoolMenuManager::CMyItemData* CCoolMenuManager::newItemData() {
  auto* data = new CMyItemData;
  m_itemData.insert(data);
  return data;
}

void CCoolMenuManager::deleteItemData(CMyItemData* data) {
  m_itemData.erase(data);
  delete data;
}

// ---- the hook ----

LRESULT CCoolMenuManager::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOLORCHANGE:
    case WM_WININICHANGE:
      Refresh();
      break;
    case WM_DRAWITEM:
      if (OnDrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam))) return TRUE;
      break;
    case WM_MEASUREITEM:
      if (OnMeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam))) return TRUE;
      break;
    case WM_INITMENUPOPUP:
      // The window's own handler runs first, so that changes it makes to the items are there when
      // they are converted; returning 0 keeps it from running twice.
      CSubclassWnd::WindowProc(message, wParam, lParam);
      OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_MENUSELECT:
      OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
      break;
    case WM_MENUCHAR: {
      LRESULT answer = OnMenuChar(LOBYTE(LOWORD(wParam)), HIWORD(wParam), CMenu::FromHandle(reinterpret_cast<HMENU>(lParam)));
      if (answer) return answer;
      break;
    }
    default:
      break;
  }
  return CSubclassWnd::WindowProc(message, wParam, lParam);
}

void CCoolMenuManager::OnInitMenuPopup(CMenu* menu, UINT index, BOOL sysMenu) {
  if (m_bAutoAccel && m_pFrame) LoadAccel(m_pFrame->m_hAccelTable);
  ConvertMenu(menu, index, sysMenu, m_bShowButtons);
}

void CCoolMenuManager::LoadAccel(HACCEL accel) {
  m_accel.clear();
  m_lastAccel.clear();
  const int count = accel ? ::CopyAcceleratorTable(accel, nullptr, 0) : 0;
  if (count <= 0) return;
  m_accel.resize(size_t(count));
  ::CopyAcceleratorTable(accel, m_accel.data(), count);
  for (int i = 0; i < count; ++i) {
    // The cmd field is reused as the distance back to the previous entry of the same command, 0 at
    // the first, while m_lastAccel holds the last. For a command at entries 2 and 7 the map gives
    // 7, entry 7 holds 5 and entry 2 holds 0: the path AppendAccelName walks.
    const UINT command = m_accel[size_t(i)].cmd;
    auto it = m_lastAccel.find(command);
    m_accel[size_t(i)].cmd = WORD(it == m_lastAccel.end() ? 0 : i - it->second);
    m_lastAccel[command] = i;
  }
}

void CCoolMenuManager::ConvertMenu(CMenu* menu, UINT, BOOL sysMenu, BOOL toOwnerDraw) {
  if (!menu || sysMenu) return;
  const bool names = !m_accel.empty() && m_bAutoAccel;
  const int count = int(menu->GetMenuItemCount());
  for (int i = 0; i < count; ++i) {
    char buffer[kMaxItemText + 1] = {};
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU | MIIM_DATA | MIIM_ID | MIIM_FTYPE | MIIM_STRING;
    info.dwTypeData = buffer;
    info.cch = kMaxItemText;
    if (!menu->GetMenuItemInfo(UINT(i), &info, TRUE)) continue;
    UINT changed = 0;
    CMyItemData* data = ourData(info.dwItemData);
    if (toOwnerDraw) {
      if (!(info.fType & MFT_OWNERDRAW)) {
        // A record may still be there when other code has reset the item's type. It is reused,
        // because a second one would save our own pointer as the original data.
        if (!data) {
          data = newItemData();
          data->originalData = info.dwItemData;
          data->originalType = info.fType;
          data->pImage = imageOf(info.wID);
          info.dwItemData = reinterpret_cast<ULONG_PTR>(data);
          changed |= MIIM_DATA;
        }
        data->text = buffer;
        info.fType |= MFT_OWNERDRAW;
        changed |= MIIM_FTYPE;
        // Each menu is listed once, the latest first, so submenus opened later are restored before
        // the menu they hang from.
        if (std::find(m_converted.begin(), m_converted.end(), menu->m_hMenu) == m_converted.end())
          m_converted.insert(m_converted.begin(), menu->m_hMenu);
      }
      if (data && names && !(info.fType & MFT_SEPARATOR)) data->namesAppended = AppendAccelName(data->text, info.wID);
    } else if ((info.fType & MFT_OWNERDRAW) && data) {
      info.fType &= ~UINT(MFT_OWNERDRAW);
      // The copy must outlive the record, since dwTypeData points into it until SetMenuItemInfo
      // has read the text.
      CString text = data->text;
      info.dwItemData = data->originalData;
      deleteItemData(data);
      info.dwTypeData = const_cast<LPSTR>(static_cast<LPCSTR>(text));
      changed |= MIIM_FTYPE | MIIM_DATA | MIIM_STRING;
      info.fMask = changed;
      menu->SetMenuItemInfo(UINT(i), &info, TRUE);
      continue;
    }
    if (!changed) continue;
    info.fMask = changed;
    menu->SetMenuItemInfo(UINT(i), &info, TRUE);
  }
}

void CCoolMenuManager::OnMenuSelect(UINT, UINT flags, HMENU menu) {
  // Windows reports a closed menu with flags 0xFFFF and no menu handle; other selections change
  // nothing here.
  if (menu || flags != 0xFFFF) return;
  for (HMENU converted : std::exchange(m_converted, {})) ConvertMenu(CMenu::FromHandle(converted), 0, FALSE, FALSE);
}

// ---- measuring and drawing ----

BOOL CCoolMenuManager::OnMeasureItem(LPMEASUREITEMSTRUCT measure) {
  if (!measure || measure->CtlType != ODT_MENU) return FALSE;
  CMyItemData* data = ourData(measure->itemData);
  if (!data) return FALSE;
  if (data->originalType & MFT_SEPARATOR) {
    measure->itemHeight = UINT(::GetSystemMetrics(SM_CYMENU) / 2);
    measure->itemWidth = 0;
    return TRUE;
  }
  CDC measuring;
  measuring.CreateCompatibleDC(nullptr);
  CFont* old = measuring.SelectObject(GetMenuFont());
  CRect rect(0, 0, 0, 0);
  measuring.DrawText(data->text, &rect, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_CALCRECT);
  measuring.SelectObject(old);
  measure->itemHeight = UINT(std::max<int>(rect.Height(), ::GetSystemMetrics(SM_CYMENU)));
  // Windows adds the check mark's width to owner-drawn items, so it is taken off here. A text of
  // 100 with buttons 20 wide and a check mark of 15 gives 100 + 5 + 40 - 14 = 131.
  const int width = rect.Width() + 4 + 1 + 2 * m_szButton.cx - (::GetSystemMetrics(SM_CXMENUCHECK) - 1);
  measure->itemWidth = UINT(std::max(width, 0));
  return TRUE;
}

void CCoolMenuManager::DrawMenuText(CDC* dc, CRect rect, const CString& text, COLORREF color) {
  CString left = text, right;
  const int tab = text.Find('\t');
  if (tab > 0) {
    left = text.Left(tab);
    right = text.Mid(tab + 1);
  }
  dc->SetTextColor(color);
  dc->DrawText(left, &rect, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
  if (tab > 0) dc->DrawText(right, &rect, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
}

BOOL CCoolMenuManager::OnDrawItem(LPDRAWITEMSTRUCT draw) {
  if (!draw || draw->CtlType != ODT_MENU) return FALSE;
  CMyItemData* data = ourData(draw->itemData);
  if (!data) return FALSE;
  CDC* dc = CDC::FromHandle(draw->hDC);
  const CRect item(draw->rcItem);
  if (data->originalType & MFT_SEPARATOR) {
    CRect line = item;
    line.top += line.Height() / 2;
    dc->DrawEdge(&line, EDGE_ETCHED, BF_TOP);
    return TRUE;
  }
  const bool disabled = (draw->itemState & ODS_GRAYED) != 0;
  const bool selected = (draw->itemState & ODS_SELECTED) != 0;
  const bool checked = (draw->itemState & ODS_CHECKED) != 0;
  bool buttonDrawn = false;
  CRect button(item.left, item.top + (item.Height() - m_szButton.cy) / 2, item.left + m_szButton.cx, 0);
  button.bottom = button.top + m_szButton.cy;

  if (CDib* image = data->pImage) {
    const CPoint at(button.left + (m_szButton.cx - m_szBitmap.cx) / 2, button.top + (m_szButton.cy - m_szBitmap.cy) / 2);
    if (disabled) {
      PxLib::FillRect(dc, button, ::GetSysColor(COLOR_MENU));
      PxLib::DrawEmbossed(dc, *image, at);
    } else {
      PxLib::FillRect(dc, button, ::GetSysColor(checked && !selected ? COLOR_3DLIGHT : COLOR_MENU));
      if (selected || checked) {
        CRect edge = button;
        dc->DrawEdge(&edge, checked ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      }
      const CRect target(at, m_szBitmap);
      image->GdiDraw(dc, &target, nullptr, FILTER_NONE, TRUE);
    }
    buttonDrawn = true;
  } else {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_CHECKMARKS;
    ::GetMenuItemInfo(reinterpret_cast<HMENU>(draw->hwndItem), draw->itemID, FALSE, &info);
    HBITMAP mark = checked ? info.hbmpChecked : info.hbmpUnchecked;
    // An unchecked item gets a mark only if it has a bitmap for that state; a checked one without
    // its own falls back to the system's check.
    if (checked || info.hbmpUnchecked) {
      if (!mark) mark = ::LoadBitmap(nullptr, MAKEINTRESOURCE(OBM_CHECK));
      BITMAP bm{};
      ::GetObject(mark, sizeof bm, &bm);
      CDC mem;
      mem.CreateCompatibleDC(dc);
      HGDIOBJ old = ::SelectObject(mem, mark);
      const COLORREF back = ::GetSysColor(selected ? COLOR_MENU : COLOR_3DLIGHT);
      CRect edge = button;
      // A mark narrower than the button is centred on a filled background. Otherwise its middle is
      // shown: 24 wide over 20 starts at source column 2.
      if (bm.bmWidth < button.Width()) {
        PxLib::FillRect(dc, button, back);
        const CPoint at(button.left + (button.Width() - bm.bmWidth) / 2, button.top + (button.Height() - bm.bmHeight) / 2);
        // For a monochrome mark BitBlt paints the white bits in the background colour, so it must
        // match the fill.
        dc->SetBkColor(back);
        dc->BitBlt(at.x, at.y, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
        edge = CRect(at, CSize(bm.bmWidth, bm.bmHeight));
        edge.InflateRect(1, 1);
      } else {
        dc->SetBkColor(back);
        dc->BitBlt(button.left, button.top, button.Width(), button.Height(), &mem, (bm.bmWidth - button.Width()) / 2,
                   (bm.bmHeight - button.Height()) / 2, SRCCOPY);
      }
      dc->DrawEdge(&edge, BDR_SUNKENOUTER, BF_RECT);
      ::SelectObject(mem, old);
      buttonDrawn = true;
    }
  }

  // An item that has just lost the selection is filled too, in the menu colour, or its highlight
  // would remain. The fill starts right of a drawn button so as not to cover it.
  if (selected || (draw->itemAction & ODA_SELECT)) {
    CRect fill = item;
    if (buttonDrawn) fill.left = button.right + 1;
    PxLib::FillRect(dc, fill, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  }

  CRect textRect(item.left + m_szButton.cx + 3, item.top, item.right - m_szButton.cx, item.bottom);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  CFont* oldFont = dc->SelectObject(GetMenuFont());
  const COLORREF background = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU);
  const COLORREF color = ::GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  // The light copy one pixel down and right is drawn first, so the grey text lies over it. A
  // selected item gets it only if the grey equals the highlight colour, where the text would
  // otherwise vanish.
  if (disabled && (!selected || ::GetSysColor(COLOR_GRAYTEXT) == background)) {
    CRect shadow = textRect;
    shadow.OffsetRect(1, 1);
    DrawMenuText(dc, shadow, data->text, ::GetSysColor(COLOR_3DHILIGHT));
  }
  DrawMenuText(dc, textRect, data->text, color);
  dc->SelectObject(oldFont);
  dc->SetBkMode(oldMode);
  return TRUE;
}

// ---- keys ----

LRESULT CCoolMenuManager::OnMenuChar(UINT ch, UINT, CMenu* menu) {
  if (!menu) return 0;
  const char wanted = char(toupper(int(ch)));
  std::vector<int> matches;
  int highlighted = -1;
  const int count = int(menu->GetMenuItemCount());
  for (int i = 0; i < count; ++i) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_STATE;
    if (!menu->GetMenuItemInfo(UINT(i), &info, TRUE)) continue;
    CMyItemData* data = ourData(info.dwItemData);
    if (!(info.fType & MFT_OWNERDRAW) || !data) continue;
    if (info.fState & MFS_HILITE) highlighted = i;
    const int amp = data->text.Find('&');
    if (amp >= 0 && amp + 1 < data->text.GetLength() && toupper(static_cast<unsigned char>(data->text[amp + 1])) == wanted)
      matches.push_back(i);
  }
  if (matches.empty()) return 0;
  // A single match is run at once. With several, the selection moves to the next one after the
  // highlight and wraps round: for matches 1, 4 and 6, 4 leads to 6 and 6 to 1. Both codes are
  // non-zero, so even position 0 gives WindowProc an answer.
  if (matches.size() == 1) return MAKELONG(matches[0], MNC_EXECUTE);
  auto next = std::find_if(matches.begin(), matches.end(), [&](int i) { return i > highlighted; });
  return MAKELONG(next == matches.end() ? matches[0] : *next, MNC_SELECT);
}

BOOL CCoolMenuManager::AppendAccelName(CString& text, UINT commandId) {
  // Cutting at the tab first lets this run again on the same text: names added at an earlier
  // opening are replaced, not piled up.
  const int tab = text.Find('\t');
  if (tab > 0) text = text.Left(tab);
  auto it = m_lastAccel.find(commandId);
  if (it == m_lastAccel.end()) return FALSE;
  bool first = true;
  for (int i = it->second; i >= 0;) {
    const ACCEL& a = m_accel[size_t(i)];
    text += first ? "\t" : ", ";
    first = false;
    // The modifier names are joined with nothing between them, so a plus sign has to be part of
    // the loaded strings.
    if (a.fVirt & FALT) text += m_stgAltName;
    if (a.fVirt & FCONTROL) text += m_stgCtrlName;
    if (a.fVirt & FSHIFT) text += m_stgShiftName;
    if (a.fVirt & FVIRTKEY) {
      // GetKeyNameText expects the scan code in bits 16 to 23, hence the shift: for S, scan code
      // 0x1F, it is passed 0x1F0000.
      char name[65] = {};
      ::GetKeyNameText(LONG(::MapVirtualKey(a.key, 0)) << 16, name, 64);
      text += name;
    } else {
      text += char(a.key);
    }
    if (a.cmd == 0) break;
    i -= a.cmd;
  }
  return TRUE;
}

// ---- the radio mark ----

HBITMAP CCoolMenuManager::GetMFCDotBitmap() {
  // MFC's radio dot is obtained by letting SetRadio mark an item of a throwaway menu and reading
  // the bitmap back. Destroying a menu does not free its check mark bitmaps, so the returned
  // handle stays valid.
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 1, "radio");
  CCmdUI ui;
  ui.m_pMenu = &menu;
  ui.m_nIndex = 0;
  ui.m_nIndexMax = 1;
  ui.m_nID = 1;
  ui.SetRadio(TRUE);
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_CHECKMARKS;
  menu.GetMenuItemInfo(0, &info, TRUE);
  menu.DestroyMenu();
  return info.hbmpChecked;
}

void CCoolMenuManager::FixMFCDotBitmap() {
  // The bitmap is redrawn in place, so other radio items that use it change as well, and a second
  // manager just draws the same again. At 15 by 15 the centre is (7, 7) and the dot's box runs
  // from 5 to 9.
  HBITMAP dot = GetMFCDotBitmap();
  if (!dot) return;
  BITMAP bm{};
  ::GetObject(dot, sizeof bm, &bm);
  HDC mem = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(mem, dot);
  RECT all{0, 0, bm.bmWidth, bm.bmHeight};
  ::FillRect(mem, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  HGDIOBJ oldBrush = ::SelectObject(mem, ::GetStockObject(BLACK_BRUSH));
  const int cx = bm.bmWidth / 2, cy = bm.bmHeight / 2;
  ::Ellipse(mem, cx - 2, cy - 2, cx + 2, cy + 2);
  ::SelectObject(mem, oldBrush);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}
