// The common controls drawn by the window core: image lists, tree view, list view, header, tab, toolbar, tooltip, progress bar; names and values callers rely on.
#pragma once
#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/WinUser.h"

// dwSize is the size of the structure, set by the caller; dwICC combines the ICC_ bits of the
// control families wanted.
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// The union of the eight bits above it, 0x01 to 0x80. The families after it have to be asked for
// by their own bits.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_STANDARD_CLASSES 0x00004000
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
void InitCommonControls();

// Window class names as passed to CreateWindow and written in dialog templates. Changing a string
// breaks every template or caller that spells it out.
#define WC_TREEVIEW "SysTreeView32"
#define WC_LISTVIEW "SysListView32"
#define WC_HEADER "SysHeader32"
#define WC_TABCONTROL "SysTabControl32"
#define TOOLBARCLASSNAME "ToolbarWindow32"
#define TOOLTIPS_CLASS "tooltips_class32"
#define PROGRESS_CLASS "msctls_progress32"
#define ANIMATE_CLASS "SysAnimate32"

// Common control styles.
#define CCS_TOP 0x0001L
#define CCS_NOMOVEY 0x0002L
// The alignment values are not independent bits: 0x0003 is CCS_TOP and CCS_NOMOVEY together. Mask
// with 0x0003 and compare, since a plain bit test for CCS_TOP also succeeds for CCS_BOTTOM.
#define CCS_BOTTOM 0x0003L
#define CCS_NORESIZE 0x0004L
#define CCS_NOPARENTALIGN 0x0008L
#define CCS_ADJUSTABLE 0x0020L
#define CCS_NODIVIDER 0x0040L
#define CCS_VERT 0x0080L

// Notifications every control sends.
#define NM_FIRST 0U
// Notification codes count down from a base in unsigned arithmetic, which wraps by definition:
// this one is 0xFFFFFFFF and NM_CLICK is 0xFFFFFFFE. Each control family below has its own base,
// so a parent can tell the codes apart in one switch.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)
#define NM_KEYDOWN (NM_FIRST - 15)

// The four stages are numbers and not flags, as 3 is also 1 | 2; compare them for equality. The
// item and subitem bits are added on top, so the paint stage of a subitem is CDDS_SUBITEM |
// CDDS_ITEMPREPAINT, or 0x00030001.
#define CDDS_PREPAINT 0x00000001
#define CDDS_POSTPAINT 0x00000002
#define CDDS_PREERASE 0x00000003
#define CDDS_POSTERASE 0x00000004
#define CDDS_ITEM 0x00010000
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
#define CDDS_SUBITEM 0x00020000
// Answers of the parent to NM_CUSTOMDRAW. Apart from the default they are bits and can be
// combined, for example to change the font and also ask for the stage after painting.
#define CDRF_DODEFAULT 0x00000000
#define CDRF_NEWFONT 0x00000002
#define CDRF_SKIPDEFAULT 0x00000004
#define CDRF_NOTIFYPOSTPAINT 0x00000010
#define CDRF_NOTIFYITEMDRAW 0x00000020
// The same value as CDRF_NOTIFYITEMDRAW. The stage being answered tells them apart: at
// CDDS_PREPAINT it asks for items, at CDDS_ITEMPREPAINT for subitems.
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020
#define CDRF_NOTIFYPOSTERASE 0x00000040
// State bits of the item being drawn, found in uItemState; several may be set at once.
#define CDIS_SELECTED 0x0001
#define CDIS_GRAYED 0x0002
#define CDIS_DISABLED 0x0004
#define CDIS_CHECKED 0x0008
#define CDIS_FOCUS 0x0010
#define CDIS_DEFAULT 0x0020
#define CDIS_HOT 0x0040
#define CDIS_MARKED 0x0080

// The header comes first, so the lParam of WM_NOTIFY can be read as an NMHDR until the code is
// known and then cast to this type. The control-specific custom draw structures below begin with
// this one for the same reason.
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  // Identifies the item in the control's own terms, such as an index in a list view or an
  // HTREEITEM in a tree view; lItemlParam carries the value the application attached to it.
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};
typedef NMCUSTOMDRAW* LPNMCUSTOMDRAW;

// ---- image lists ----
#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
// The colour values fill the bits 0x00FE and are compared under that mask, because they overlap:
// 0x0018 (24) contains 0x0010 (16) and 0x0008 (8). ILC_MASK lies outside them and combines with
// any depth.
#define ILC_COLORDDB 0x00FE
#define ILC_COLOR4 0x0004
#define ILC_COLOR8 0x0008
#define ILC_COLOR16 0x0010
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#define ILD_MASK 0x0010
#define ILD_IMAGE 0x0020
#define ILD_BLEND25 0x0002
#define ILD_BLEND50 0x0004
// Four bits of the draw style hold the number of an overlay image, zero meaning none.
#define ILD_OVERLAYMASK 0x0F00
#define ILD_SELECTED ILD_BLEND50
#define ILD_FOCUS ILD_BLEND25
// Moves an overlay number into ILD_OVERLAYMASK: 1 gives 0x0100 and 15 gives 0x0F00. A number of 16
// would land at 0x1000, outside the mask.
#define INDEXTOOVERLAYMASK(i) ((i) << 8)
// Both special values have a non-zero top byte, which a plain 0x00BBGGRR colour never has, so they
// cannot be confused with a real colour. As a background, CLR_NONE means that none is painted and
// CLR_DEFAULT means the list's own.
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

// rcImage is the place of the one image within hbmImage, which may hold many images of the list.
struct IMAGEINFO {
  HBITMAP hbmImage;
  HBITMAP hbmMask;
  int Unused1;
  int Unused2;
  RECT rcImage;
};

// cx and cy are the pixel size of one image, flags the ILC_ values; initial and grow count images,
// not pixels.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
// Adds the images of a bitmap strip (as many as its width holds); the mask, when given, marks transparent pixels white.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Takes a colour in place of a mask bitmap: pixels of maskColor become the transparent ones.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor);
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);  // index -1 appends
// Relies on the rule that index -1 appends, so an icon is added by the same function that replaces
// one.
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
BOOL ImageList_Remove(HIMAGELIST list, int index);  // -1 removes all
inline BOOL ImageList_RemoveAll(HIMAGELIST list) { return ImageList_Remove(list, -1); }
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// image is an index into the list, while overlay is the number, counted from 1, that
// INDEXTOOVERLAYMASK later puts into a draw style.
BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);
BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info);
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
HIMAGELIST ImageList_Duplicate(HIMAGELIST list);
HIMAGELIST ImageList_LoadImage(HINSTANCE module, LPCSTR name, int cx, int grow, COLORREF mask, UINT type, UINT flags);
// The drag image: one per process, shown over the desktop (or a window) while a drag runs.
BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int hotX, int hotY);
// Ends what ImageList_BeginDrag started. The usual order is begin, enter, any number of moves,
// leave, end; ImageList_DragShowNolock hides and shows the image in between while a window beneath
// it is redrawn.
void ImageList_EndDrag();
BOOL ImageList_DragEnter(HWND lock, int x, int y);
BOOL ImageList_DragLeave(HWND lock);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragShowNolock(BOOL show);
HIMAGELIST ImageList_GetDragImage(POINT* position, POINT* hotSpot);
namespace tomelo::gui {
// The pixels of one image, 0x00RRGGBB, and its mask (true: transparent), for tests and the drag image.
bool imageListPixels(HIMAGELIST list, int index, std::vector<uint32_t>& pixels, std::vector<bool>& mask);
// Whether the drag image is shown now and where (screen coordinates of its top-left corner).
bool dragImageShown(POINT* topLeft);
// The drag image as it is shown now: its screen rectangle, pixels and mask; false while hidden.
// The drawing layer lays it over the windows it presents.
bool dragImagePicture(RECT& screen, std::vector<uint32_t>& pixels, std::vector<bool>& mask);
}  // namespace tomelo::gui

// ---- tree view ----
struct TreeItem;
// An opaque handle: TreeItem is only declared here, so callers can store and compare an HTREEITEM
// but cannot look inside it.
typedef TreeItem* HTREEITEM;
// These styles occupy the low 16 bits of the window style, which belong to the window class. The
// same number therefore means something else for a list view or a tab control.
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_RTLREADING 0x0040
#define TVS_NOTOOLTIPS 0x0080
#define TVS_CHECKBOXES 0x0100
#define TVS_TRACKSELECT 0x0200
#define TVS_SINGLEEXPAND 0x0400
#define TVS_INFOTIP 0x0800
#define TVS_FULLROWSELECT 0x1000
#define TVS_NOSCROLL 0x2000
#define TVS_NONEVENHEIGHT 0x4000
#define TVS_NOHSCROLL 0x8000

// Bits for TVITEM::mask. They say which members are filled in when setting and which are wanted
// when getting; a member without its bit is to be ignored.
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIF_INTEGRAL 0x0080
#define TVIS_SELECTED 0x0002
#define TVIS_CUT 0x0004
#define TVIS_DROPHILITED 0x0008
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
#define TVIS_EXPANDEDONCE 0x0040
#define TVIS_EXPANDPARTIAL 0x0080
// The two masks hold small numbers and not flags: bits 8 to 11 the overlay image, bits 12 to 15
// the state image. TVIS_USERMASK is another name for the latter bits.
#define TVIS_OVERLAYMASK 0x0F00
#define TVIS_STATEIMAGEMASK 0xF000
#define TVIS_USERMASK 0xF000
// Stored in place of a real value, the callback constants make the control ask its parent with
// TVN_GETDISPINFO when it needs the value.
#define I_CHILDRENCALLBACK (-1)
#define I_IMAGECALLBACK (-1)
// A marker in the shape of a pointer with all bits set. Compare with it before reading the text,
// since it points to no string.
#define LPSTR_TEXTCALLBACK ((LPSTR)(LONG_PTR)-1)

// The four TVI_ values are markers cast to handles, sign-extended so that they sit at the very top
// of the address range. They have to be tested before an HTREEITEM is followed as a pointer; the
// root stands for the invisible parent of the top-level items.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)

#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
// Toggle is 3, both action bits together, so the action is found by masking with TVE_ACTIONMASK
// and comparing. The two high bits modify an action: TVE_COLLAPSERESET goes with TVE_COLLAPSE and
// also removes the children.
#define TVE_TOGGLE 0x0003
#define TVE_EXPANDPARTIAL 0x4000
#define TVE_COLLAPSERESET 0x8000
#define TVE_ACTIONMASK 0x0003

// Relations for TVM_GETNEXTITEM. TVM_SELECTITEM takes some of the same numbers to say what is set:
// the caret, the drop highlight or the first visible item.
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVGN_DROPHILITE 0x0008
#define TVGN_CARET 0x0009
#define TVGN_LASTVISIBLE 0x000A

// The cause of a selection change, passed in NMTREEVIEW::action. With the expansion notifications
// the same member carries a TVE_ value instead.
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002

#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEMSTATEICON 0x0040
// The union of icon, label and state icon, 0x0046. Indent, button and the space to the right
// belong to the item's row but are not part of it.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMRIGHT 0x0020
#define TVHT_ABOVE 0x0100
#define TVHT_BELOW 0x0200
#define TVHT_TORIGHT 0x0400
#define TVHT_TOLEFT 0x0800

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// The message ranges of the list view (0x1000), tree view (0x1100), header (0x1200) and tab
// control (0x1300) are 0x100 apart, so an offset has to stay below 0x100 to remain in its
// control's range.
#define TV_FIRST 0x1100
#define TVM_INSERTITEM (TV_FIRST + 0)
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEM (TV_FIRST + 12)
#define TVM_SETITEM (TV_FIRST + 13)
#define TVM_EDITLABEL (TV_FIRST + 14)
#define TVM_GETEDITCONTROL (TV_FIRST + 15)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_CREATEDRAGIMAGE (TV_FIRST + 18)
#define TVM_SORTCHILDREN (TV_FIRST + 19)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_SORTCHILDRENCB (TV_FIRST + 21)
#define TVM_ENDEDITLABELNOW (TV_FIRST + 22)
#define TVM_SETTOOLTIPS (TV_FIRST + 24)
#define TVM_GETTOOLTIPS (TV_FIRST + 25)
#define TVM_SETINSERTMARK (TV_FIRST + 26)
#define TVM_SETITEMHEIGHT (TV_FIRST + 27)
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)
#define TVM_SETBKCOLOR (TV_FIRST + 29)
#define TVM_SETTEXTCOLOR (TV_FIRST + 30)
#define TVM_GETBKCOLOR (TV_FIRST + 31)
#define TVM_GETTEXTCOLOR (TV_FIRST + 32)
#define TVM_SETINSERTMARKCOLOR (TV_FIRST + 37)
#define TVM_GETINSERTMARKCOLOR (TV_FIRST + 38)
#define TVM_GETITEMSTATE (TV_FIRST + 39)
// Text is char throughout this header, so the names ending in A are the same messages as the plain
// ones. They let callers written with either spelling compile.
#define TVM_INSERTITEMA TVM_INSERTITEM
#define TVM_GETITEMA TVM_GETITEM
#define TVM_SETITEMA TVM_SETITEM
#define TVM_EDITLABELA TVM_EDITLABEL

// Wraps to 0xFFFFFE70, or -400 when read as a signed number; TVN_SELCHANGED is then 0xFFFFFE6E.
// Compare the codes as UINT, as in NMHDR.
#define TVN_FIRST (0U - 400U)
#define TVN_SELCHANGING (TVN_FIRST - 1)
#define TVN_SELCHANGED (TVN_FIRST - 2)
#define TVN_GETDISPINFO (TVN_FIRST - 3)
#define TVN_SETDISPINFO (TVN_FIRST - 4)
#define TVN_ITEMEXPANDING (TVN_FIRST - 5)
#define TVN_ITEMEXPANDED (TVN_FIRST - 6)
#define TVN_BEGINDRAG (TVN_FIRST - 7)
#define TVN_BEGINRDRAG (TVN_FIRST - 8)
#define TVN_DELETEITEM (TVN_FIRST - 9)
#define TVN_BEGINLABELEDIT (TVN_FIRST - 10)
#define TVN_ENDLABELEDIT (TVN_FIRST - 11)
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVN_SELCHANGINGA TVN_SELCHANGING
#define TVN_SELCHANGEDA TVN_SELCHANGED
#define TVN_ITEMEXPANDINGA TVN_ITEMEXPANDING
#define TVN_ITEMEXPANDEDA TVN_ITEMEXPANDED
#define TVN_BEGINDRAGA TVN_BEGINDRAG
#define TVN_BEGINRDRAGA TVN_BEGINRDRAG
#define TVN_DELETEITEMA TVN_DELETEITEM
#define TVN_BEGINLABELEDITA TVN_BEGINLABELEDIT
#define TVN_ENDLABELEDITA TVN_ENDLABELEDIT
#define TVN_GETDISPINFOA TVN_GETDISPINFO

// Used both to set and to get an item. state counts only in the bits named by stateMask. When text
// is fetched, pszText is the caller's buffer and cchTextMax its size including the terminating
// null; when text is set, the string ends at its null.
struct TVITEMA {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
typedef TVITEMA TVITEM;
typedef TVITEMA* LPTVITEM;
typedef TVITEMA TV_ITEM;
// hInsertAfter is a sibling under hParent or one of TVI_FIRST, TVI_LAST and TVI_SORT; TVI_ROOT as
// the parent makes a top-level item.
struct TVINSERTSTRUCTA {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMA item;
};
typedef TVINSERTSTRUCTA TVINSERTSTRUCT;
typedef TVINSERTSTRUCTA* LPTVINSERTSTRUCT;
typedef TVINSERTSTRUCTA TV_INSERTSTRUCT;
// The caller fills in pt, in client coordinates; flags and hItem come back from the control.
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
typedef TVHITTESTINFO* LPTVHITTESTINFO;
// Shared by several notifications that use different parts of it: a selection change uses both
// items, an expansion uses itemNew, and a drag uses itemNew with ptDrag.
struct NMTREEVIEWA {
  NMHDR hdr;
  UINT action;
  TVITEMA itemOld;
  TVITEMA itemNew;
  POINT ptDrag;
};
typedef NMTREEVIEWA NMTREEVIEW;
typedef NMTREEVIEWA* LPNMTREEVIEW;
typedef NMTREEVIEWA NM_TREEVIEW;
// For TVN_GETDISPINFO the parent fills the members named in item.mask; for TVN_SETDISPINFO the
// item carries values for the parent to store.
struct NMTVDISPINFOA {
  NMHDR hdr;
  TVITEMA item;
};
typedef NMTVDISPINFOA NMTVDISPINFO;
typedef NMTVDISPINFOA TV_DISPINFO;
typedef NMTVDISPINFOA* LPNMTVDISPINFO;
struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
// The parent may change clrText and clrTextBk while answering the item's prepaint stage, and the
// item is then drawn with them. iLevel is 0 for a top-level item.
struct NMTVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iLevel;
};
typedef NMTVCUSTOMDRAW* LPNMTVCUSTOMDRAW;
// Gets the lParam values of two items, then the caller's own value. A negative result puts the
// first item before the second, a positive one after it.
typedef int(CALLBACK* PFNTVCOMPARE)(LPARAM, LPARAM, LPARAM);
struct TVSORTCB;
typedef TVSORTCB* LPTVSORTCB;
// lParam here is the value handed to lpfnCompare as its third argument, not that of an item. The
// sort covers the direct children of hParent.
struct TVSORTCB {
  HTREEITEM hParent;
  PFNTVCOMPARE lpfnCompare;
  LPARAM lParam;
};

// ---- header ----
#define HDS_HORZ 0x0000
#define HDS_BUTTONS 0x0002
#define HDS_HIDDEN 0x0008
#define HDI_WIDTH 0x0001
// The same bit as HDI_WIDTH, because both describe the single member cxy.
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002
#define HDI_FORMAT 0x0004
#define HDI_LPARAM 0x0008
#define HDI_BITMAP 0x0010
#define HDI_IMAGE 0x0020
#define HDI_ORDER 0x0080
#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
// Left alignment is 0 and cannot be tested as a bit; mask the format with this and compare. The
// HDF_ bits from 0x0800 up say what the item shows and combine with the alignment.
#define HDF_JUSTIFYMASK 0x0003
#define HDF_IMAGE 0x0800
#define HDF_BITMAP 0x2000
#define HDF_STRING 0x4000
#define HDF_OWNERDRAW 0x8000
#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_INSERTITEM (HDM_FIRST + 1)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEM (HDM_FIRST + 3)
#define HDM_SETITEM (HDM_FIRST + 4)
#define HDM_LAYOUT (HDM_FIRST + 5)
#define HDM_HITTEST (HDM_FIRST + 6)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_SETIMAGELIST (HDM_FIRST + 8)
#define HDM_GETIMAGELIST (HDM_FIRST + 9)
#define HDN_FIRST (0U - 300U)
#define HDN_ITEMCHANGING (HDN_FIRST - 0)
#define HDN_ITEMCHANGED (HDN_FIRST - 1)
#define HDN_ITEMCLICK (HDN_FIRST - 2)
#define HDN_DIVIDERDBLCLICK (HDN_FIRST - 5)
#define HDN_BEGINTRACK (HDN_FIRST - 6)
#define HDN_ENDTRACK (HDN_FIRST - 7)
#define HDN_TRACK (HDN_FIRST - 8)
// iOrder is the position at which the item is displayed, counted from the left, and can differ
// from its index once columns have been rearranged.
struct HDITEMA {
  UINT mask;
  int cxy;
  LPSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
};
typedef HDITEMA HDITEM;
typedef HDITEMA* LPHDITEM;
typedef HDITEMA HD_ITEM;
// Both pointers belong to the caller of HDM_LAYOUT: prc gives the space available, and pwpos
// receives the position and size the header should take in it.
struct HDLAYOUT {
  RECT* prc;
  WINDOWPOS* pwpos;
};
struct HDHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
};
#define HHT_NOWHERE 0x0001
#define HHT_ONHEADER 0x0002
#define HHT_ONDIVIDER 0x0004
// pitem may be null when a notification has no item data to report, so check it before reading.
struct NMHEADERA {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMA* pitem;
};
typedef NMHEADERA NMHEADER;
typedef NMHEADERA* LPNMHEADER;

// ---- list view ----
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The view is a number in the two lowest bits and LVS_ICON is 0. Mask and compare: LVS_LIST (3)
// contains both LVS_REPORT (1) and LVS_SMALLICON (2).
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
// A list with this style stores no item data. The application gives the count with
// LVM_SETITEMCOUNT and supplies the contents through LVN_GETDISPINFO.
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000
// Extended styles are a separate set, changed with LVM_SETEXTENDEDLISTVIEWSTYLE and not through
// the window style; their numbers overlap with those of the LVS_ styles.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_ONECLICKACTIVATE 0x00000040
#define LVS_EX_TWOCLICKACTIVATE 0x00000080
#define LVS_EX_INFOTIP 0x00000400
#define LVS_EX_LABELTIP 0x00004000
#define LVS_EX_DOUBLEBUFFER 0x00010000

#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIF_INDENT 0x0010
#define LVIF_NORECOMPUTE 0x0800
// Set by the parent in its answer to LVN_GETDISPINFO, to have the control keep the value and not
// ask for it again.
#define LVIF_DI_SETITEM 0x1000
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_OVERLAYMASK 0x0F00
#define LVIS_STATEIMAGEMASK 0xF000
// Moves a state image number into bits 12 to 15: 1 gives 0x1000, 2 gives 0x2000, and 0 means no
// state image.
#define INDEXTOSTATEIMAGEMASK(i) ((i) << 12)
// Search conditions for LVM_GETNEXTITEM. The state bits in the low byte have the values of the
// LVIS_ states and can be joined with one of the directions above them.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_CUT 0x0004
#define LVNI_DROPHILITED 0x0008
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCF_IMAGE 0x0010
#define LVCF_ORDER 0x0020
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003
// The part of an item whose rectangle is wanted. LVM_GETITEMRECT reads it from the left member of
// the RECT it is about to fill, so set that before sending.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3
#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// Shares 0x0008 with LVHT_ONITEMSTATEICON, so a point above the list also matches LVHT_ONITEM.
// Look at iItem as well, which is -1 when no item was hit.
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010
#define LVHT_TORIGHT 0x0020
#define LVHT_TOLEFT 0x0040
#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002
#define LVFI_PARTIAL 0x0008
#define LVFI_WRAP 0x0020
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2
// Negative numbers given as a column width: the first fits the widest item text, the second takes
// the header's text into account too.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEM (LVM_FIRST + 5)
#define LVM_SETITEM (LVM_FIRST + 6)
#define LVM_INSERTITEM (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_FINDITEM (LVM_FIRST + 13)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_GETSTRINGWIDTH (LVM_FIRST + 17)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_EDITLABEL (LVM_FIRST + 23)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_GETCOLUMN (LVM_FIRST + 25)
#define LVM_SETCOLUMN (LVM_FIRST + 26)
#define LVM_INSERTCOLUMN (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXT (LVM_FIRST + 45)
#define LVM_SETITEMTEXT (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_SETHOVERTIME (LVM_FIRST + 71)
#ifndef HOVER_DEFAULT
// The guard allows a header included earlier to define the same name.
#define HOVER_DEFAULT 0xFFFFFFFF  // the system's hover time
#endif
#define LVM_GETHOVERTIME (LVM_FIRST + 72)
#define LVM_GETITEMA LVM_GETITEM
#define LVM_SETITEMA LVM_SETITEM
#define LVM_INSERTITEMA LVM_INSERTITEM
#define LVM_INSERTCOLUMNA LVM_INSERTCOLUMN

// The list view's codes start at -100, which is 0xFFFFFF9C. LVN_ITEMCHANGING is the base itself,
// and the gaps in the offsets keep the remaining codes at their established values.
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_BEGINLABELEDIT (LVN_FIRST - 5)
#define LVN_ENDLABELEDIT (LVN_FIRST - 6)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_BEGINRDRAG (LVN_FIRST - 11)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_GETDISPINFO (LVN_FIRST - 50)
#define LVN_KEYDOWN (LVN_FIRST - 55)

// iSubItem 0 is the item itself and higher numbers are the further columns of the report view. As
// in TVITEM, mask selects the members and stateMask the bits of state that count.
struct LVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
typedef LVITEMA LVITEM;
typedef LVITEMA* LPLVITEM;
typedef LVITEMA LV_ITEM;
// iSubItem ties the column to the subitem it shows, while iOrder is its place on the screen;
// neither has to equal the column's index.
struct LVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
};
typedef LVCOLUMNA LVCOLUMN;
typedef LVCOLUMNA* LPLVCOLUMN;
typedef LVCOLUMNA LV_COLUMN;
// Serves LVM_HITTEST and LVM_SUBITEMHITTEST; iSubItem is meaningful after the latter.
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};
typedef LVHITTESTINFO* LPLVHITTESTINFO;
// flags decides which members are read: LVFI_PARAM searches by lParam, LVFI_STRING and
// LVFI_PARTIAL by psz.
struct LVFINDINFOA {
  UINT flags;
  LPCSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
};
typedef LVFINDINFOA LVFINDINFO;
// To notice an item becoming selected, check that uChanged has LVIF_STATE and that LVIS_SELECTED
// is set in uNewState but not in uOldState. An iItem of -1 means that the change applies to all
// items.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;
typedef NMLISTVIEW NM_LISTVIEW;
// Repeats the members of NMLISTVIEW in the same order and adds uKeyFlags at the end, so code that
// knows only the shorter structure can read the common part.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};
typedef NMITEMACTIVATE* LPNMITEMACTIVATE;
struct NMLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
};
typedef NMLVDISPINFOA NMLVDISPINFO;
typedef NMLVDISPINFOA LV_DISPINFO;
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
// As in the tree view's structure, the parent sets the colours during a prepaint stage; iSubItem
// says which column is being drawn in the subitem stages.
struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
};
// Compares the lParam values of two items and not their indices, so items need distinct,
// meaningful lParam values before LVM_SORTITEMS can order them.
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// The list view's state images: 1 is an unchecked box, 2 a checked one (LVS_EX_CHECKBOXES).
inline BOOL ListView_SetItemState(HWND hwnd, int i, UINT state, UINT mask) {
  // The rest of the item stays zero, as the message takes the index from wParam and reads state
  // and stateMask. SendMessage returns after the message is handled, so passing the address of a
  // local is sound.
  LVITEMA item{};
  item.stateMask = mask;
  item.state = state;
  return static_cast<BOOL>(SendMessage(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)));
}
inline UINT ListView_GetItemState(HWND hwnd, int i, UINT mask) {
  return static_cast<UINT>(SendMessage(hwnd, LVM_GETITEMSTATE, static_cast<WPARAM>(i), static_cast<LPARAM>(mask)));
}
// Picks state image 2 or 1, that is 0x2000 or 0x1000. The mask limits the change to the image
// bits, so selection and focus are left alone.
inline BOOL ListView_SetCheckState(HWND hwnd, int i, BOOL check) {
  return ListView_SetItemState(hwnd, i, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}
// 1 checked, 0 empty, -1 when the item shows no box.
inline int ListView_GetCheckState(HWND hwnd, int i) {
  // Image 2 gives 0x2000 >> 12 = 2 and so 1; image 1 gives 0; no image gives 0 - 1 = -1. Test for
  // 1 and not for non-zero, because -1 also counts as true.
  return static_cast<int>(ListView_GetItemState(hwnd, i, LVIS_STATEIMAGEMASK) >> 12) - 1;
}
// A mask of 0 in wParam means that all extended styles are replaced, so a style missing from the
// argument is switched off. To change one style and keep the others, use the variant below with a
// mask.
inline DWORD ListView_SetExtendedListViewStyle(HWND hwnd, DWORD style) {
  return static_cast<DWORD>(SendMessage(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}
// Only the styles in mask change: a bit in mask but not in style is cleared. A mask of 0 is taken
// as all styles and behaves like the function above.
inline DWORD ListView_SetExtendedListViewStyleEx(HWND hwnd, DWORD mask, DWORD style) {
  return static_cast<DWORD>(SendMessage(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, static_cast<WPARAM>(mask), static_cast<LPARAM>(style)));
}
inline DWORD ListView_SetHoverTime(HWND hwnd, DWORD time) {
  return static_cast<DWORD>(SendMessage(hwnd, LVM_SETHOVERTIME, 0, static_cast<LPARAM>(time)));
}
inline DWORD ListView_GetHoverTime(HWND hwnd) { return static_cast<DWORD>(SendMessage(hwnd, LVM_GETHOVERTIME, 0, 0)); }

// ---- tab control ----
#define TCS_BOTTOM 0x0002
#define TCS_FLATBUTTONS 0x0008
#define TCS_BUTTONS 0x0100
#define TCS_MULTILINE 0x0200
#define TCS_FIXEDWIDTH 0x0400
#define TCS_OWNERDRAWFIXED 0x2000
#define TCS_TOOLTIPS 0x4000
// The last of the tab control's window styles; the TCS_EX_ styles further down are set by message
// and have numbers of their own.
#define TCS_FOCUSNEVER 0x8000
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010
#define TCIS_BUTTONPRESSED 0x0001
#define TCIS_HIGHLIGHTED 0x0002
#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
// Icon and label together, 0x0006, so one test tells whether a tab was hit at all.
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)
#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEM (TCM_FIRST + 5)
#define TCM_SETITEM (TCM_FIRST + 6)
#define TCM_INSERTITEM (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
// wParam gives the direction: true turns a wanted display area into the window rectangle around
// it, false turns a window rectangle into the display area left below the tabs. The RECT in lParam
// is changed in place.
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_SETPADDING (TCM_FIRST + 43)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETTOOLTIPS (TCM_FIRST + 45)
#define TCM_SETTOOLTIPS (TCM_FIRST + 46)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_SETEXTENDEDSTYLE (TCM_FIRST + 52)
#define TCM_GETEXTENDEDSTYLE (TCM_FIRST + 53)
#define TCS_EX_FLATSEPARATORS 0x00000001
#define TCS_EX_REGISTERDROP 0x00000002
#define TCM_INSERTITEMA TCM_INSERTITEM
#define TCN_FIRST (0U - 550U)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Sent before the selection moves, and the parent can prevent the move by answering TRUE;
// TCN_SELCHANGE follows when the new tab is already current.
#define TCN_SELCHANGING (TCN_FIRST - 2)
#define TCN_GETOBJECT (TCN_FIRST - 3)
struct TCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
typedef TCITEMA TCITEM;
typedef TCITEMA* LPTCITEM;
typedef TCITEMA TC_ITEM;
// Has no member for the tab, unlike the list view's structure: the index is the result of
// TCM_HITTEST, with -1 for none.
struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};
// TCN_GETOBJECT: the tab under an OLE drag that entered the tab row; the parent may give an object (an
// IDropTarget when piid asks for one) to take the drag.
struct NMOBJECTNOTIFY {
  NMHDR hdr;
  int iItem;
  // Untyped, as is pObject, so this header needs no OLE declarations. The parent reads the wanted
  // interface through piid and answers in pObject and hResult.
  const void* piid;
  void* pObject;
  LONG hResult;
  DWORD dwFlags;
};
typedef NMOBJECTNOTIFY* LPNMOBJECTNOTIFY;

// ---- tooltip ----
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40
// Says that uId is a window handle, making that whole window the tool; without it uId is a number
// chosen by the application and rect gives the area.
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
// Lets the tooltip watch the tool window's mouse messages itself. Without this flag the
// application has to pass them on with TTM_RELAYEVENT.
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTF_DI_SETITEM 0x8000
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
// Messages based on WM_USER have meaning only for their own window class: WM_USER + 1 is
// TTM_ACTIVATE here, TB_ENABLEBUTTON for a toolbar and PBM_SETRANGE for a progress bar. Sent to
// the wrong kind of window, a message does something unrelated.
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOL (WM_USER + 4)
#define TTM_DELTOOL (WM_USER + 5)
#define TTM_NEWTOOLRECT (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFO (WM_USER + 8)
#define TTM_SETTOOLINFO (WM_USER + 9)
#define TTM_HITTEST (WM_USER + 10)
#define TTM_GETTEXT (WM_USER + 11)
#define TTM_UPDATETIPTEXT (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_ENUMTOOLS (WM_USER + 14)
#define TTM_GETCURRENTTOOL (WM_USER + 15)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_ADDTOOLA TTM_ADDTOOL
#define TTM_DELTOOLA TTM_DELTOOL
#define TTM_UPDATETIPTEXTA TTM_UPDATETIPTEXT
// The base is -520, and TTN_GETDISPINFO is the base itself. TTN_NEEDTEXT is an older name for that
// same request.
#define TTN_FIRST (0U - 520U)
#define TTN_GETDISPINFO (TTN_FIRST - 0)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_NEEDTEXT TTN_GETDISPINFO
#define TTN_NEEDTEXTA TTN_GETDISPINFO
#define TTN_GETDISPINFOA TTN_GETDISPINFO
// A tool is identified by hwnd and uId together, so the messages that change or delete one need
// both as they were when it was added. lpszText may be LPSTR_TEXTCALLBACK, which leads to
// TTN_GETDISPINFO when the text is needed.
struct TOOLINFOA {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
typedef TOOLINFOA TOOLINFO;
typedef TOOLINFOA* LPTOOLINFO;
typedef TOOLINFOA TTTOOLINFO;
struct TTHITTESTINFOA {
  HWND hwnd;
  POINT pt;
  TOOLINFOA ti;
};
typedef TTHITTESTINFOA TTHITTESTINFO;
// The parent answers by copying into szText, which holds 79 characters and the null, or by
// pointing lpszText at a longer string that has to outlive the notification.
struct NMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
typedef NMTTDISPINFOA NMTTDISPINFO;
typedef NMTTDISPINFOA TOOLTIPTEXT;
typedef NMTTDISPINFOA* LPNMTTDISPINFO;

// ---- toolbar ----
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
// Being enabled is a bit of its own, so a button added with state 0 is disabled.
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10
#define TBSTATE_WRAP 0x20
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_DROPDOWN 0x0008
#define TBSTYLE_AUTOSIZE 0x0010
#define TBSTYLE_NOPREFIX 0x0020
// From here on the styles exceed 0xFF and apply to the toolbar window. Those before it describe a
// single button and fit the BYTE fsStyle, which is why the BTNS_ names below cover only that
// group.
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_ALTDRAG 0x0400
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define TBSTYLE_TRANSPARENT 0x8000
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_GROUP TBSTYLE_GROUP
#define BTNS_CHECKGROUP TBSTYLE_CHECKGROUP
#define BTNS_DROPDOWN TBSTYLE_DROPDOWN
#define BTNS_AUTOSIZE TBSTYLE_AUTOSIZE
#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_INDETERMINATE (WM_USER + 5)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_ADDBUTTONS (WM_USER + 20)
#define TB_INSERTBUTTON (WM_USER + 21)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
// Converts a command identifier to a position. The state messages name a button by its command,
// while TB_GETBUTTON, TB_DELETEBUTTON and TB_GETITEMRECT want the position.
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_ADDSTRING (WM_USER + 28)
#define TB_GETITEMRECT (WM_USER + 29)
// Tells the toolbar the size of the caller's TBBUTTON, and is to be sent before the first buttons
// are added.
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_SETHOTIMAGELIST (WM_USER + 52)
#define TB_SETDISABLEDIMAGELIST (WM_USER + 54)
#define TB_SETSTYLE (WM_USER + 56)
#define TB_GETSTYLE (WM_USER + 57)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_HITTEST (WM_USER + 69)
#define TB_SETEXTENDEDSTYLE (WM_USER + 84)
#define TB_GETEXTENDEDSTYLE (WM_USER + 85)
#define TB_ADDBUTTONSA TB_ADDBUTTONS
#define TB_INSERTBUTTONA TB_INSERTBUTTON
#define TBN_FIRST (0U - 700U)
#define TBN_DROPDOWN (TBN_FIRST - 10)
#define TBN_HOTITEMCHANGE (TBN_FIRST - 13)
// iString is either the index of a string added with TB_ADDSTRING or a pointer to the text, hence
// its pointer-sized type.
struct TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  // Fills the gap after the two bytes: 4 + 4 + 1 + 1 + 6 = 16, so dwData starts on an eight-byte
  // boundary without hidden padding.
  BYTE bReserved[6];
  DWORD_PTR dwData;
  INT_PTR iString;
};
typedef TBBUTTON* LPTBBUTTON;
typedef const TBBUTTON* LPCTBBUTTON;
struct TBADDBITMAP {
  HINSTANCE hInst;
  UINT_PTR nID;
};
// iItem is the command identifier of the button. rcButton gives its rectangle, under which a menu
// for TBN_DROPDOWN can be placed.
struct NMTOOLBARA {
  NMHDR hdr;
  int iItem;
  TBBUTTON tbButton;
  int cchText;
  LPSTR pszText;
  RECT rcButton;
};
typedef NMTOOLBARA NMTOOLBAR;
typedef NMTOOLBARA* LPNMTOOLBAR;

// ---- progress bar ----
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
// Packs both limits into the 16-bit halves of lParam. PBM_SETRANGE32 passes them whole in wParam
// and lParam and is needed for limits beyond 16 bits.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
// Moves the bar by the amount set with PBM_SETSTEP, whereas PBM_DELTAPOS takes the amount as its
// argument.
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
// Unlike the other progress bar messages, this one is not an offset from WM_USER.
#define PBM_SETBKCOLOR 0x2001
struct PBRANGE {
  int iLow;
  int iHigh;
};

namespace tomelo::gui {
// Registers the classes of the common controls and of the list box, combo box and scroll bar.
void RegisterCommonControls();
// Sends a notification to the control's parent with the header filled; the parent's answer.
LRESULT sendNotify(HWND control, UINT code, NMHDR* header);
// The OLE layer's registration of a tab row for drops (TCS_EX_REGISTERDROP): on with a window, off at its end.
using TabDropRegistrar = void (*)(HWND tabs, bool on);
// The hook is a plain function pointer, so the tab control can ask for drop registration without
// depending on the OLE layer.
void SetTabDropRegistrar(TabDropRegistrar registrar);
}  // namespace tomelo::gui

// The animation control: a silent AVI clip of 8-bit frames (uncompressed or RLE8) from a module's "AVI"
// resources or a file, played on a timer of the control's thread. Without ACS_CENTER the control takes
// the clip's frame size; ACS_TRANSPARENT shows the parent's WM_CTLCOLORSTATIC brush wherever a frame has
// the colour of its first pixel; ACS_AUTOPLAY plays an opened clip at once, for ever.
#define ACS_CENTER 0x0001
#define ACS_TRANSPARENT 0x0002
#define ACS_AUTOPLAY 0x0004
#define ACS_TIMER 0x0008
#define ACM_OPENA (WM_USER + 100)
#define ACM_OPEN ACM_OPENA
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define ACM_ISPLAYING (WM_USER + 104)
// Notification codes of the WM_COMMAND kind, small positive numbers in the high word of wParam,
// and not WM_NOTIFY codes like those of the other controls.
#define ACN_START 1
#define ACN_STOP 2
// wParam of ACM_OPEN: the module holding the clip (null: the control's own instance); lParam: the
// resource's name or number, a file path, or null to close the clip.
#define Animate_OpenEx(hwnd, instance, name) \
  static_cast<BOOL>(::SendMessage((hwnd), ACM_OPEN, reinterpret_cast<WPARAM>(instance), reinterpret_cast<LPARAM>(name)))
#define Animate_Open(hwnd, name) Animate_OpenEx((hwnd), nullptr, (name))
// Closing is opening with a null name, so the result is that of ACM_OPEN.
#define Animate_Close(hwnd) Animate_Open((hwnd), nullptr)
// Frames from..to (to 0xFFFF: the last) repeated `repeat` times (-1: for ever).
#define Animate_Play(hwnd, from, to, repeat) \
  static_cast<BOOL>(::SendMessage((hwnd), ACM_PLAY, static_cast<WPARAM>(repeat), MAKELPARAM((from), (to))))
#define Animate_Stop(hwnd) static_cast<BOOL>(::SendMessage((hwnd), ACM_STOP, 0, 0))
#define Animate_IsPlaying(hwnd) static_cast<BOOL>(::SendMessage((hwnd), ACM_ISPLAYING, 0, 0))
// Plays a range of one frame once, which leaves that frame showing: frame 5 sends 1 in wParam and
// 0x00050005 in lParam. Frame numbers have to fit 16 bits.
#define Animate_Seek(hwnd, frame) Animate_Play((hwnd), (frame), (frame), 1)
