// CResInfo and its readers: one layout record of the look pack read on demand along the resource chain, and the skinned
// buttons two of them create.
#pragma once
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

class CIconView;
class TWnd;
class CWnd;

// A record is the raw bytes of an RCDATA resource: unsigned 16-bit little-endian words unless its layout
// says otherwise. Readers are short-lived: construct, LoadInfo, use, FreeInfo (or destroy).
class TLGUI_API CResInfo {
 public:
  explicit CResInfo(LPCSTR name);
  explicit CResInfo(int id);
  CResInfo(const CResInfo& other) = default;
  CResInfo& operator=(const CResInfo& other) = default;
  virtual ~CResInfo();

  // Finds the record along the resource chain (a numeric id when not 0, else the name); size 0 and no
  // handle when no library holds it. Every reader's load calls this first.
  virtual const WORD* LoadInfo() = 0;
  virtual void FreeInfo();

  DWORD GetSize() const { return m_size; }
  bool IsLoaded() const { return m_hRes != nullptr; }
  const CString& GetName() const { return m_name; }
  int GetId() const { return m_id; }

 protected:
  HGLOBAL m_hRes = nullptr;
  CString m_name;
  int m_id = 0;
  DWORD m_size = 0;
};

// The record's bytes as the caller reads them; they stay valid while the pack that holds them is loaded.
class TLGUI_API CResDataInfo : public CResInfo {
 public:
  explicit CResDataInfo(LPCSTR name);
  ~CResDataInfo() override;
  const WORD* LoadInfo() override;
  void FreeInfo() override;

  // The data only goes with its size: a caller of a fixed layout asks for the bytes it reads, and a
  // shorter record answers null, as a missing one does.
  const BYTE* GetData(DWORD needed = 0) const { return m_pData && m_size >= needed ? m_pData : nullptr; }
  // WORD i, read byte by byte (a record need not be aligned); 0 past the end.
  WORD GetWord(int i) const;

 protected:
  const BYTE* m_pData = nullptr;
};

// Button records of 38 bytes: control id, text id, tooltip id, seven state bitmaps, their seven mirrorings, x, y.
class TLGUI_API CResButtonInfo : public CResDataInfo {
 public:
  static constexpr int kRecordSize = 38;

  explicit CResButtonInfo(LPCSTR name);
  ~CResButtonInfo() override;
  const WORD* LoadInfo() override;
  // The buttons stay alive as children of their parent.
  void FreeInfo() override;

  // One button a record, in record order, as logical children of parent; with a reference window the
  // buttons move by the difference of the two client sizes. Answers the number of buttons made.
  virtual int CreateAllButtons(TWnd* parent, CWnd* reference = nullptr);
  virtual CIconView* AllocateNewIconView(int parentId, int recordIndex);
  virtual CIconView* AllocateNewIconView(int parentId, int controlId, int textId, int tooltipId, const WORD bitmaps[7],
                                         const WORD mirrors[7]);

  int GetCount() const { return m_count; }
  CIconView* GetView(int i) const { return i >= 0 && i < int(m_views.size()) ? m_views[size_t(i)] : nullptr; }
  // The id of the record's control, 0 outside the records.
  int GetControlId(int i) const { return i >= 0 && i < m_count ? GetWord(i * kRecordSize / 2) : 0; }

 protected:
  WORD recordWord(int record, int word) const { return GetWord(record * (kRecordSize / 2) + word); }
  std::vector<CIconView*> m_views;
  int m_count = 0;
};

// Shelf button records of 22 bytes: control id, text id, tooltip id, the button's rectangle, the shelf's rectangle.
class TLGUI_API CResShelfInfo : public CResDataInfo {
 public:
  static constexpr int kRecordSize = 22;

  explicit CResShelfInfo(LPCSTR name);
  ~CResShelfInfo() override;
  const WORD* LoadInfo() override;
  void FreeInfo() override;

  int CreateAllButtons(TWnd* parent, CWnd* reference = nullptr);
  virtual CIconView* AllocateNewIconView(int parentId, int controlId, int textId, int tooltipId,
                                         const WORD shelfRect[4]);

  int GetCount() const { return m_count; }
  CIconView* GetView(int i) const { return i >= 0 && i < int(m_views.size()) ? m_views[size_t(i)] : nullptr; }

 protected:
  WORD recordWord(int record, int word) const { return GetWord(record * (kRecordSize / 2) + word); }
  std::vector<CIconView*> m_views;
  int m_count = 0;
};

// Colour filter records of 22 bytes, read by the icon views.
class TLGUI_API CResFilterInfo : public CResDataInfo {
 public:
  static constexpr int kRecordSize = 22;

  explicit CResFilterInfo(LPCSTR name);
  CResFilterInfo(const CResFilterInfo& other) = default;
  CResFilterInfo& operator=(const CResFilterInfo& other) = default;
  ~CResFilterInfo() override;
  const WORD* LoadInfo() override;
  void FreeInfo() override;

  int GetCount() const { return m_count; }
  WORD GetRecordWord(int record, int word) const {
    return record >= 0 && record < m_count ? GetWord(record * (kRecordSize / 2) + word) : 0;
  }

 protected:
  int m_count = 0;
};

// A colour record of three WORDs (red, green, blue in their low bytes), as a palette-relative COLORREF.
class TLGUI_API CResRgbInfo : public CResDataInfo {
 public:
  static constexpr DWORD kRecordSize = 6;
  // What a missing or short record gives: palette-relative white.
  static constexpr COLORREF kMissingColor = 0x02FFFFFF;

  explicit CResRgbInfo(LPCSTR name);
  CResRgbInfo(const CResRgbInfo& other) = default;
  CResRgbInfo& operator=(const CResRgbInfo& other) = default;
  ~CResRgbInfo() override;
  const WORD* LoadInfo() override;
  void FreeInfo() override;

  COLORREF m_color = kMissingColor;
};

// A list of string ids, each entry also the numeric id of a nested list; 0 leaves a hole.
class TLGUI_API CResInitNamesInfo : public CResInfo {
 public:
  explicit CResInitNamesInfo(LPCSTR name);
  explicit CResInitNamesInfo(int id);
  CResInitNamesInfo(const CResInitNamesInfo& other) = default;
  CResInitNamesInfo& operator=(const CResInitNamesInfo& other) = default;
  ~CResInitNamesInfo() override;
  const WORD* LoadInfo() override;
  void FreeInfo() override;

  // The string of entry i; empty without a record, past its end, or for a hole.
  CString getName(int i) const;
  // A new reader, not loaded yet, on the list named by entry i (the caller deletes it); null in the same cases.
  CResInitNamesInfo* getSubNames(int i) const;

 protected:
  WORD entry(int i) const;
  const BYTE* m_pData = nullptr;
};

// A frame record (colour in bytes 0-3, pen width in bytes 4-5) read afresh; false when missing or short.
TLGUI_API bool ReadFrameRecord(LPCSTR name, COLORREF* color, int* width);
