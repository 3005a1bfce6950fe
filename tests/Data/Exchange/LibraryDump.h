// What a user sees of the exchanged part of a library, as text: cases, shelves, books, pages, contents and annotations.
#pragma once
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TDispatchNodeModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TKeywordModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSubscriptionModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Os/Utils/TUrl.h"

namespace tlshare::test {

// Turns a library into text that can be compared line by line, walking from cases through shelves,
// media and pages down to contents and annotations. The walk goes through the helper each, which
// hands the models of an iterator to a visitor, and the visitors append to one shared stream. A
// Dump therefore collects whatever is asked of it in the order of the calls, and its content
// numbers run on from one call to the next. Two dumps can be compared only if both were asked for
// the same things in the same order.
template <class Model, class Visit>
void each(TModelIterator* models, Visit visit) {
  // The iterator is deleted here when the walk ends; a null iterator simply means no visits.
  std::unique_ptr<TModelIterator> owned(models);
  while (owned && owned->hasMoreElements()) {
    TModelPtr<TObjectModel> model;
    model.Attach(owned->nextElement());
    // The cast is unchecked, so the caller must name the type this iterator delivers. The model is
    // held for this round only, so a visitor should not keep the raw pointer.
    if (model) visit(static_cast<Model*>(static_cast<TObjectModel*>(model)));
  }
}

inline std::string text(const CString& value) { return "'" + std::string(value) + "'"; }

// What a user sees of the exchanged part of a library, as text. Contents are numbered in the
// order they are first met, so that two pages showing one content show the same number.
class Dump {
 public:
  std::string library(TMediaLibraryModel* library) {
    each<TGenericContainerModel>(library->getContainers(), [&](TGenericContainerModel* box) {
      // Containers whose name does not begin with Case leave no line, so a library built for a
      // dump has to name its cases that way.
      if (std::string(box->getName()).rfind("Case", 0) != 0) return;
      out_ << "case " << text(box->getName()) << " at " << box->getLocation() << " " << box->getModelName() << "\n";
      each<TMediaShelfModel>(box->getContainers(), [&](TMediaShelfModel* shelf) {
        char colour[16];
        // The cast to unsigned gives eight hex digits for any 32 bit colour: 5 becomes 00000005
        // and all bits set becomes FFFFFFFF.
        std::snprintf(colour, sizeof colour, "%08X", unsigned(shelf->getColor()));
        out_ << " shelf " << text(shelf->getName()) << " at " << shelf->getLocation() << " colour " << colour << "\n";
        each<TMediumModel>(shelf->getMediums(), [&](TMediumModel* medium) { this->medium(medium); });
      });
    });
    return out_.str();
  }

  void medium(TMediumModel* medium) {
    char location[32];
    // One decimal is fixed, so 3 is always shown as 3.0, the form the round trip test searches
    // for.
    std::snprintf(location, sizeof location, "%.1f", double(medium->getLocation()));
    out_ << "  " << medium->getModelName() << " " << text(medium->getName()) << " at " << location;
    TModelPtr<TDispatchNodeModel> node;
    node.Attach(medium->getDispatchNode());
    if (node) out_ << " node " << text(node->getNodeId()) << "=" << text(node->getPropertyValue());
    if (medium->isKindOf(T_BOOK_ALIAS_MODEL_NAME)) {
      TModelPtr<TBookModel> aliased;
      aliased.Attach(static_cast<TBookAliasModel*>(medium)->getAliasedBook());
      out_ << " of " << (aliased ? text(aliased->getName()) : "-") << "\n";
      // An alias shows only the name of its book; its pages are left to the book's own entry.
      return;
    }
    out_ << "\n";
    if (medium->isKindOf(T_BOOK_MODEL_NAME)) book(static_cast<TBookModel*>(medium));
  }

  void book(TBookModel* book) {
    out_ << "   before summary " << book->getPagesBeforeSummaryCount() << "\n";
    // Positions count from 1 and include the last; a position without a page is skipped.
    for (int position = 1; position <= book->getPageCount(); ++position) {
      TModelPtr<TPageModel> page;
      page.Attach(book->getPageAt(position));
      if (!page) continue;
      out_ << "   " << page->getModelName() << " " << text(page->getTitle());
      // Chapters are excluded explicitly, so they show no colour even where they also count as
      // dividers. This colour is decimal, unlike a shelf's.
      if (page->isKindOf(T_DIVIDER_MODEL_NAME) && !page->isKindOf(T_CHAPTER_MODEL_NAME))
        out_ << " colour " << static_cast<TDividerModel*>(static_cast<TPageModel*>(page))->getColor();
      TModelPtr<TChapterModel> chapter;
      chapter.Attach(page->getChapter());
      if (chapter) out_ << " in " << text(chapter->getTitle());
      TModelPtr<TContentModel> content;
      content.Attach(page->getContent());
      if (content) out_ << " content " << this->content(content);
      out_ << "\n";
      each<TAnnotationModel>(page->getAnnotations(), [&](TAnnotationModel* mark) { annotation(mark); });
    }
  }

  std::string content(TContentModel* content) {
    const auto known = contents_.find(content);
    if (known != contents_.end()) return "#" + std::to_string(known->second);
    const int number = int(contents_.size()) + 1;
    // The number is stored before the sub contents are visited, so a content met again inside
    // itself ends as a bare number instead of an endless descent.
    contents_[content] = number;
    std::string shown = "#" + std::to_string(number) + " " + text(TUrl(content->getUrl()).simpleUrlString(true)) + " " +
                        text(content->getMime()) + " (";
    each<TContentModel>(content->getSubContents(), [&](TContentModel* sub) { shown += this->content(sub) + " "; });
    return shown + ")";
  }

  void annotation(TAnnotationModel* mark) {
    out_ << "    " << mark->getModelName() << " colour " << mark->getColor() << " " << text(mark->getTextContent());
    // These tests are not exclusive: a mark that answers to several kinds gets the part of each on
    // its one line.
    if (mark->isKindOf(T_BOOKMARK_MODEL_NAME)) out_ << " at " << static_cast<TBookmarkModel*>(mark)->getHorizontalPos();
    if (mark->isKindOf(T_HIGHLIGHTER_MODEL_NAME)) {
      auto* highlighter = static_cast<THighlighterModel*>(mark);
      out_ << " from " << highlighter->getIndexBegin() << " to " << highlighter->getIndexEnd();
    }
    if (mark->isKindOf(T_STICKER_MODEL_NAME)) {
      auto* sticker = static_cast<TStickerModel*>(mark);
      out_ << " at " << sticker->getPosition().x << "," << sticker->getPosition().y << " size " << sticker->getSize().x
           << "," << sticker->getSize().y;
    }
    if (mark->isKindOf(T_KEYWORDS_STICKER_MODEL_NAME))
      each<TKeywordModel>(static_cast<TKeywordsStickerModel*>(mark)->getKeywords(),
                          [&](TKeywordModel* keyword) { out_ << " keyword " << text(keyword->getKeyword()); });
    out_ << "\n";
  }

  void subscription(TSubscriptionModel* subscription) {
    TModelPtr<TPageModel> page;
    page.Attach(subscription->getPage());
    out_ << "subscription of " << (page ? text(page->getTitle()) : "-") << "\n";
  }

  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
  // Keyed by address, so the contents must stay alive as long as the dump is being written.
  std::map<const void*, int> contents_;
};

}  // namespace tlshare::test
