// The marks on a page (bookmark, highlighter, stickers), keywords, and the bag of every annotation of the library.
#pragma once
#include <string_view>
#include <vector>

#include "Data/TDBObject.h"
#include "Data/TDBString.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/Win32/WinTypes.h"

class TDBPtrArray;
class TDBPtrArrayIterator;
class TPage;

// Never made on its own. The page is not owned. Callers hold a transaction of the library
// database.
class TAnnotation : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TAnnotation)

 public:
  TAnnotation();
  explicit TAnnotation(TDBProbeTag tag) : TDBObject(tag) {}
  ~TAnnotation() noexcept(false) override;

  TPage* getPage();
  void setPage(TPage* page);
  // Stored and given back unchanged.
  DWORD getColor();
  void setColor(DWORD color);
  CString getTextContent();
  void setTextContent(CString text);
  // The text where it is stored, for reading inside the caller's fault-handler scope and transaction.
  std::string_view getTextInPlace();

 private:
  friend struct TLDataLayouts;
  TPage* m_page = nullptr;
  void* m_reserved = nullptr;
  DWORD m_color = 0;
  TDBString m_text;
};

class TBookmark : public TAnnotation {
  TLDATA_DECLARE_DBCLASS(TBookmark)

 public:
  TBookmark();
  explicit TBookmark(TDBProbeTag tag) : TAnnotation(tag) {}
  ~TBookmark() noexcept(false) override;

  int getHorizontalPos();
  void setHorizontalPos(int position);

 private:
  friend struct TLDataLayouts;
  int m_horizontalPos = 0;
};

class THighlighter : public TAnnotation {
  TLDATA_DECLARE_DBCLASS(THighlighter)

 public:
  THighlighter();
  explicit THighlighter(TDBProbeTag tag) : TAnnotation(tag) {}
  ~THighlighter() noexcept(false) override;

  int getIndexBegin();
  void setIndexBegin(int index);
  int getIndexEnd();
  void setIndexEnd(int index);

 private:
  friend struct TLDataLayouts;
  int m_indexBegin = 0;
  int m_indexEnd = 0;
};

class TSticker : public TAnnotation {
  TLDATA_DECLARE_DBCLASS(TSticker)

 public:
  TSticker();
  explicit TSticker(TDBProbeTag tag) : TAnnotation(tag) {}
  ~TSticker() noexcept(false) override;

  void setPosition(int x, int y);
  void setSize(int width, int height);
  // (0, 0) when it cannot be read.
  TPoint getPosition();
  // Width as x, height as y.
  TPoint getSize();

 private:
  friend struct TLDataLayouts;
  int m_x = 0;
  int m_y = 0;
  int m_width = 0;
  int m_height = 0;
};

class TKeyword;

// Owns its keyword list, not the keywords: deleting the sticker leaves them alive.
class TKeywordsSticker : public TSticker {
  TLDATA_DECLARE_DBCLASS(TKeywordsSticker)

 public:
  TKeywordsSticker();
  explicit TKeywordsSticker(TDBProbeTag tag) : TSticker(tag) {}
  ~TKeywordsSticker() noexcept(false) override;

  // The caller deletes it.
  TDBPtrArrayIterator* getKeywords();
  // Each keyword at most once, in the order added; null is ignored.
  void addKeyword(TKeyword* keyword);
  void removeKeyword(TKeyword* keyword);

 private:
  friend struct TLDataLayouts;
  TDBPtrArray* m_keywords = nullptr;
};

class TKeyword : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TKeyword)

 public:
  TKeyword();
  explicit TKeyword(TDBProbeTag tag) : TDBObject(tag) {}
  ~TKeyword() noexcept(false) override;

  CString getKeyword();
  void setKeyword(CString keyword);

 private:
  friend struct TLDataLayouts;
  TDBString m_keyword;
};

// Owns its list, not the annotations.
class TAnnotationsBag : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TAnnotationsBag)

 public:
  TAnnotationsBag();
  explicit TAnnotationsBag(TDBProbeTag tag) : TDBObject(tag) {}
  ~TAnnotationsBag() noexcept(false) override;

  // The caller deletes it.
  TDBPtrArrayIterator* getAnnotations();
  // The list as it stands, in order.
  std::vector<void*> listAnnotations();
  int getAnnotationCount();
  // Each annotation at most once, in the order added; null is ignored.
  void addAnnotation(TAnnotation* annotation);
  void removeAnnotation(TAnnotation* annotation);

 private:
  friend struct TLDataLayouts;
  TDBPtrArray* m_annotations = nullptr;
};
