// TAnnotationModel and the marks built on it: bookmark, highlighter, sticker and keywords sticker.
#pragma once
#include "Data/Models/TObjectModel.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/Win32/WinTypes.h"

class TAnnotation;
class TBookmark;
class THighlighter;
class TKeywordModel;
class TKeywordsSticker;
class TModelIterator;
class TPageModel;
class TSticker;

// An annotation's own events stay with its listeners: they do not climb to its page. Every
// event goes out without force, so the change support drops only equal texts and the same
// model given as old and new value; colours, positions and sizes are value objects made for
// the event and so go out also when nothing changed.
class TAnnotationModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TAnnotationModel)

 public:
  static constexpr char T_SET_PAGE_PROPERTY[] = "Annotation: Set Page";
  static constexpr char T_SET_CONTENT_PROPERTY[] = "Annotation: Set Content";
  static constexpr char T_SET_COLOR_PROPERTY[] = "Annotation: Set Color";
  static constexpr char T_SET_TEXT_CONTENT_PROPERTY[] = "Annotation: Set Text Content";
  static constexpr char T_PUT_IN_TRASH_PROPERTY[] = "Annotation: Put In Trash";
  // The field of the default property object that names the content the annotation goes with.
  static constexpr char kContentUrlField[] = "AssociatedContentUrl";

  explicit TAnnotationModel(TAnnotation* object);

  // Null leaves the annotation on no page. Pages call it as they add and remove annotations.
  virtual void setPage(TPageModel* page);
  // The default property object is made when missing; empty without the field.
  virtual CString getContentUrl();
  // An empty URL is ignored.
  virtual void setContentUrl(CString url);
  virtual DWORD getColor();
  virtual void setColor(DWORD color);
  virtual CString getTextContent();
  virtual void setTextContent(CString text);
  // Without caseSensitive both texts are compared in lower case; an empty text is always found.
  virtual bool containsText(CString text, bool caseSensitive);
  virtual TPageModel* getPage();

  int copyInto(TObjectModel* target) override;
  // Leaves the annotations bag first; a page that still lists the annotation is not told.
  int destroy() override;

  TAnnotation* getDBAnnotation();
};

class TBookmarkModel : public TAnnotationModel {
  TLDATA_DECLARE_MODEL_CLASS(TBookmarkModel)

 public:
  static constexpr char T_SET_HORIZONTAL_POS_PROPERTY[] = "Set Horizontal Pos";

  explicit TBookmarkModel(TBookmark* object);

  // Stores and fires only when the position differs.
  virtual void setHorizontalPos(int position);
  virtual int getHorizontalPos();

  int copyInto(TObjectModel* target) override;

  TBookmark* getDBBookmark();
};

// The indexes are character positions in the page's text where the highlighted run begins and ends.
class THighlighterModel : public TAnnotationModel {
  TLDATA_DECLARE_MODEL_CLASS(THighlighterModel)

 public:
  static constexpr char T_SET_INDEX_BEGIN_PROPERTY[] = "Set Index Begin";
  static constexpr char T_SET_INDEX_END_PROPERTY[] = "Set Index End";

  explicit THighlighterModel(THighlighter* object);

  // Each setter stores and fires only when the index differs.
  virtual void setIndexBegin(int index);
  virtual int getIndexBegin();
  virtual void setIndexEnd(int index);
  virtual int getIndexEnd();

  int copyInto(TObjectModel* target) override;

  THighlighter* getDBHighlighter();
};

class TStickerModel : public TAnnotationModel {
  TLDATA_DECLARE_MODEL_CLASS(TStickerModel)

 public:
  static constexpr char T_SET_POSITION_PROPERTY[] = "Set Position";
  static constexpr char T_SET_SIZE_PROPERTY[] = "Set Size";

  explicit TStickerModel(TSticker* object);

  // Both setters fire with the point before and the point read back after the write, also
  // when nothing changed.
  virtual void setPosition(int x, int y);
  virtual TPoint getPosition();
  virtual void setSize(int width, int height);
  // Width as x, height as y.
  virtual TPoint getSize();

  int copyInto(TObjectModel* target) override;

  TSticker* getDBSticker();
};

// The keywords are shared: destroying the sticker leaves them in the library.
class TKeywordsStickerModel : public TStickerModel {
  TLDATA_DECLARE_MODEL_CLASS(TKeywordsStickerModel)

 public:
  static constexpr char T_ADD_KEYWORD_PROPERTY[] = "Add Keyword";
  static constexpr char T_REMOVE_KEYWORD_PROPERTY[] = "Remove Keyword";

  explicit TKeywordsStickerModel(TKeywordsSticker* object);

  // A snapshot of TKeywordModels for the caller to delete; null while the sticker has no list.
  virtual TModelIterator* getKeywords();
  // Null is ignored. The list keeps each keyword once, yet the event goes out every time.
  virtual void addKeyword(TKeywordModel* keyword);
  // Null is ignored; the event goes out also for a keyword that was not listed.
  virtual void removeKeyword(TKeywordModel* keyword);

  // The target gets clones of the keywords; the first failing clone ends the copy.
  int copyInto(TObjectModel* target) override;

  TKeywordsSticker* getDBKeywordsSticker();
};
