// TContentModel and TContentsBagModel: the models of a content (one resource shown by pages, made of sub contents) and of the library's bag of contents by URL.
#pragma once
#include <vector>

#include "Data/Models/TDispatchNodeRefModel.h"

class TContent;
class TContentsBag;
class TModelIterator;
class TPageModel;
class TPtrArray;

// A content that no page and no super content uses any more destroys itself. Every event fired
// on a content is fired first on its super contents (which pass it further up), then on the
// pages that show it, then on the content itself, keeping its name, values, source and force
// flag. Iterators are snapshots, the caller's; models returned carry a reference for the caller.
class TContentModel : public TDispatchNodeRefModel {
  TLDATA_DECLARE_MODEL_CLASS(TContentModel)

 public:
  static constexpr char T_ADD_SUB_CONTENT_PROPERTY[] = "Content: Add SubContent";
  static constexpr char T_REMOVE_SUB_CONTENT_PROPERTY[] = "Content: Remove SubContent";
  static constexpr char T_SET_MIME_PROPERTY[] = "Content: Set Mime";
  static constexpr char T_SET_IS_INDEXED_PROPERTY[] = "Content: Set IsIndexed";

  // The BOOL field of the default property object that holds the indexed flag.
  static constexpr char kIndexedField[] = "Is_Indexed";

  explicit TContentModel(TContent* content);

  // Leaves the bag, destroys the sub contents nobody else uses, then the node and itself.
  int destroy() override;
  void firePropertyChange(const char* name, const char* oldText, const char* newText, CObject* source = nullptr,
                          bool force = false) override;
  void firePropertyChange(const char* name, void* oldValue, void* newValue, CObject* source = nullptr,
                          bool force = false) override;

  // Records the page among those that show the content; no event.
  virtual void addPage(TPageModel* page);
  // Forgets the page; a content left without page and super content destroys itself.
  virtual void removePage(TPageModel* page);
  // The out-parameter forms: 0 with a result, 1 with null.
  virtual int getPagesPtr(TModelIterator** out);
  // Null when the list was never made.
  virtual TModelIterator* getPages();
  // Both sides; 0 when nothing changed, 1 when the sub content was added (removed).
  virtual int addSubContent(TContentModel* sub);
  virtual int removeSubContent(TContentModel* sub);
  virtual int getSubContentsPtr(TModelIterator** out);
  virtual TModelIterator* getSubContents();
  virtual CString getUrl();
  virtual CString getMime();
  virtual void setMime(CString mime);
  // Nothing when the flag already has that value.
  virtual void setIndexed(bool indexed);
  // False without a default property object (none is made) or without the field.
  virtual bool isIndexed();
  virtual int findContentPtr(CString url, TContentModel** out);
  // This content or the first below it, depth first in list order, whose URL equals url
  // without regard to case; cycles of sub contents are walked once.
  virtual TContentModel* findContent(CString url);
  virtual TModelIterator* getSuperContents();
  virtual int getSuperContentsPtr(TModelIterator** out);
  // found tells whether sub is below this content at any depth; 1 for a null sub, else 0.
  virtual int hasSubContent(TContentModel* sub, bool& found);
  // Stores the URL; the bag is not told.
  virtual void setUrl(CString url);

  TContent* getDBContent();

 private:
  friend class TContentsBagModel;

  // Whether a page shows the content or a content other than except holds it.
  bool isUsedOutside(TContentModel* except);
  // The walks keep the contents on their way against cycles.
  TContentModel* findContent(const CString& url, std::vector<const void*>& path);
  bool hasSubContent(TContentModel* sub, std::vector<const void*>& visited);
  template <class Value>
  void relay(const char* name, Value oldValue, Value newValue, CObject* source, bool force);
};

// The one bag of a library, held by the root "ContentsBag Root": a content per key, the key
// being the extended form of the URL as the caller passes it.
class TContentsBagModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TContentsBagModel)

 public:
  static constexpr char T_ADD_CONTENT_PROPERTY[] = "ContentsBag: Add Content";
  static constexpr char T_REMOVE_CONTENT_PROPERTY[] = "ContentsBag: Remove Content";

  explicit TContentsBagModel(TContentsBag* bag);

  // Destroys every content, then the root, then the bag itself.
  int destroy() override;

  // Every content of the bag, taken when the iterator is made.
  virtual TModelIterator* getContents();
  // The content filed under the URL's key, made and filed when missing.
  virtual TContentModel* getContentForUrl(CString url);
  // The content filed under exactly this key.
  virtual TContentModel* findContent(CString key);
  // Adds to set every content whose URL names the same resource as url (the set keeps the
  // reference); 0.
  virtual int findEquivalentContents(CString url, TPtrArray* set);
  // Files the content and its sub contents (a sub content that repeats an earlier URL of the
  // graph is destroyed); true when the content itself was filed.
  virtual bool addContent(TContentModel* content);
  // Refuses while a page or a super content still uses the content; otherwise takes it and
  // its sub contents out of the bag and destroys it. True when the bag gave it up.
  virtual bool removeContent(TContentModel* content);

  TContentsBag* getDBContentsBag();

 private:
  friend class TContentModel;

  // Whether the bag files this very content.
  bool holds(TContentModel* content);
  // The content leaves the bag, whatever still uses it; announced when it was there.
  bool takeOut(TContentModel* content);
  bool addContent(TContentModel* content, std::vector<const void*>& walked);
};
