// A chapter's tree as text, one entry a line: two spaces per depth, chapter or page, the title quoted, a page's address.
#pragma once
#include <string>

#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Os/Utils/TUrl.h"

namespace tlgui::test {

inline std::string bookTree(TPageModel* chapter, int depth = 0) {
  std::string out;
  TModelIterator* pages = chapter->getPages();
  if (!pages) return out;
  while (pages->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(pages->nextElement());
    auto* page = static_cast<TPageModel*>(static_cast<TObjectModel*>(entry));
    const bool isChapter = page->isKindOf(T_CHAPTER_MODEL_NAME);
    out += std::string(2 * depth, ' ') + (isChapter ? "chapter" : "page") + " \"" +
           static_cast<LPCSTR>(page->getTitle()) + "\"";
    if (!isChapter) {
      TModelPtr<TContentModel> content;
      content.Attach(page->getContent());
      if (content) out += std::string(" ") + static_cast<LPCSTR>(TUrl(content->getUrl()).simpleUrlString());
    }
    out += "\n";
    if (isChapter) out += bookTree(page, depth + 1);
  }
  delete pages;
  return out;
}

}  // namespace tlgui::test
