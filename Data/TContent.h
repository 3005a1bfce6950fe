// TContent, one resource shown by pages and made of other contents, and TContentsBag, the library's contents by URL.
#pragma once
#include "Data/TDispatchNode.h"

class TDBPtrArray;
class TDBPtrArrayIterator;
class TDBStringToPtrHashTable;
class TDBStringToPtrValueIterator;
class TPage;

// A content owns its three lists (made by their first add), never what they list. C lists S
// as a sub content exactly when S lists C as a super content: addSubContent and
// removeSubContent change both sides. Callers hold a transaction of the library database.
class TContent : public TDispatchNodeRef {
  TLDATA_DECLARE_DBCLASS(TContent)

 public:
  TContent();
  explicit TContent(TDBProbeTag tag) : TDispatchNodeRef(tag) {}
  ~TContent() noexcept(false) override;

  // Setting the URL does not refile the content in the bag.
  CString getUrl();
  void setUrl(CString url);
  CString getMime();
  void setMime(CString mime);

  // Each page at most once; a null page only makes the list.
  void addPage(TPage* page);
  void removePage(TPage* page);
  // Null when the list was never made; the caller deletes the iterator.
  TDBPtrArrayIterator* getPages();

  // False for null or a content already listed.
  bool addSubContent(TContent* content);
  // False when the content is not listed.
  bool removeSubContent(TContent* content);
  TDBPtrArrayIterator* getSubContents();
  // Only addSubContent and removeSubContent of the other side call these.
  void addSuperContent(TContent* content);
  void removeSuperContent(TContent* content);
  TDBPtrArrayIterator* getSuperContents();

 private:
  friend struct TLDataLayouts;
  TDBPtrArray* m_pages = nullptr;
  TDBPtrArray* m_superContents = nullptr;
  TDBPtrArray* m_subContents = nullptr;
  TDBString m_url;
  TDBString m_mime;
};

// Keys are the contents' URLs byte for byte, as they were when filed; the first content
// filed under a URL stays. An empty URL is never filed.
class TContentsBag : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TContentsBag)

 public:
  TContentsBag();
  explicit TContentsBag(TDBProbeTag tag) : TDBObject(tag) {}
  ~TContentsBag() noexcept(false) override;

  // False for null and when the URL already has a content.
  bool addContent(TContent* content);
  // Removes whatever content is filed under the content's URL.
  bool removeContent(TContent* content);
  TContent* findContent(CString url);
  // True when the entry under the content's URL is this very content.
  bool containsContent(TContent* content);
  // Over the filed contents in the table's order; the caller deletes it.
  TDBStringToPtrValueIterator* getContents();

 private:
  friend struct TLDataLayouts;
  TDBStringToPtrHashTable* m_contents = nullptr;
};
