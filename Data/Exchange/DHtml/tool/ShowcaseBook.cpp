// The showcase book of tomelo-export: its pages written into the network cache, then the book over them.
#include "Data/Exchange/DHtml/tool/ShowcaseBook.h"

#include <fstream>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Os/Utils/CacheAccess.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"

namespace tlshare::tool {
namespace {

// The showcase's pages are one saved visit: version 7 of each address.
constexpr char kVisit[] = "pelinor:(id=7)http://showcase.test/";
constexpr char kShown[] = "pelinor:(id=7,root)http://showcase.test/";

// A 1 x 1 red GIF: two-colour table, one LZW-coded pixel of colour 0.
const std::string kRedPixel("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                            ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                            35);

// One cache entry: leaf is appended to kVisit, type becomes its Content-Type. The body is a
// std::string because the picture contains zero bytes, at which a plain C string would end.
struct Stored {
  const char* leaf;
  const char* type;
  std::string body;
};

// The leaves must match the relative links inside the pages and the names makeShowcase passes to
// pageOf. The table copies kRedPixel during static initialisation, so that constant has to stay
// defined above it.
const Stored kEntries[] = {
    {"one.htm", "text/html",
     "<html><head><title>One</title><link rel=\"stylesheet\" href=\"style.css\"></head><body>"
     "<h1>One</h1><p id=\"words\">Read these green words first.</p>"
     "<img id=\"picture\" src=\"picture.gif\" width=\"80\" height=\"60\"></body></html>"},
    {"style.css", "text/css",
     "body { margin: 0; background: #FFFFFF; font: 16px sans-serif; }\n"
     "h1 { margin: 0; font-size: 20px; }\n"
     "#words { position: absolute; left: 260px; top: 100px; margin: 0; }\n"
     "#picture { position: absolute; left: 260px; top: 200px; }\n"},
    {"picture.gif", "image/gif", kRedPixel},
    {"two.htm", "text/html",
     "<html><head><title>Two</title></head><frameset cols=\"50%,*\"><frame name=\"left\" src=\"left.htm\">"
     "<frame name=\"right\" src=\"right.htm\"></frameset></html>"},
    {"left.htm", "text/html", "<html><body><p>The left frame</p></body></html>"},
    {"right.htm", "text/html", "<html><body><p>The right frame</p></body></html>"},
};

// Makes a new model and takes over its reference; an instance of another class is released and the
// result is empty, which callers test.
template <class Model>
TModelPtr<Model> made(const char* modelName) {
  TModelPtr<Model> held;
  TObjectModel* model = TMetaManager::createModelInstance(CString(modelName), true);
  held.Attach(dynamic_cast<Model*>(model));
  if (!held && model) model->release();
  return held;
}

// Builds a page together with its content model, addressed in the kShown form. If either cannot be
// made the result is empty, and makeShowcase then gives up before the book is touched.
TModelPtr<TPageModel> pageOf(const char* title, const char* leaf, const char* type) {
  TModelPtr<TPageModel> page = made<TPageModel>(T_PAGE_MODEL_NAME);
  TModelPtr<TContentModel> content = made<TContentModel>(T_CONTENT_MODEL_NAME);
  if (!page || !content) return {};
  page->setTitle(title);
  content->setUrl(CString((std::string(kShown) + leaf).c_str()));
  content->setMime(type);
  page->setContent(content, false);
  return page;
}

// A sticker of colour 4 at (40, 60), 160 x 90, and a highlight of colour 2 over the page's green words.
bool annotate(TPageModel* page, const CString& url) {
  TModelPtr<TStickerModel> sticker = made<TStickerModel>(T_STICKER_MODEL_NAME);
  TModelPtr<THighlighterModel> highlight = made<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
  if (!sticker || !highlight) return false;
  // The sticker ends at x = 40 + 160 = 200, left of the words and the picture, which the style
  // sheet places at 260.
  sticker->setPosition(40, 60);
  sticker->setSize(160, 90);
  sticker->setColor(4);
  sticker->setTextContent("Note");
  highlight->setColor(2);
  // This text has to occur in the body of one.htm; a change to the sentence there needs the same
  // change here.
  highlight->setTextContent("green words");
  highlight->setIndexBegin(1);
  for (TAnnotationModel* mark : {static_cast<TAnnotationModel*>(sticker), static_cast<TAnnotationModel*>(highlight)}) {
    page->addAnnotation(mark);
    mark->setContentUrl(url);
  }
  return true;
}

}  // namespace

// Creates the entry, writes the body into the entry's local file and commits last. False means
// that nothing was committed for this url. A null type leaves out the Content-Type header.
bool storeCached(const std::string& url, const char* cacheName, const char* type, const std::string& body) {
  CComPtr<IPelinorCache> cache;
  // The converted name is a temporary that lives to the end of this full expression, long enough
  // for the call; its pointer must not be kept.
  if (FAILED(GetCache(reinterpret_cast<LPCWSTR>(tomelo::com::toUtf16(cacheName).c_str()), &cache)) || !cache)
    return false;
  CComPtr<IPelinorCacheEntry> entry;
  if (FAILED(cache->CreateEntry(CComBSTR(url.c_str()), &entry)) || !entry) return false;
  if (type) entry->SetHeader(CComBSTR("Content-Type"), CComBSTR(type));
  CComBSTR path;
  entry->GetLocalFile(&path);
  {
    // The block closes the file, and so flushes it, before Commit. Binary mode keeps the GIF's
    // bytes unchanged. Without a path the stream fails to open, the write fails too, and the entry
    // is removed.
    std::ofstream out(path ? path.ToUtf8() : std::string(), std::ios::binary);
    if (!(out << body)) {
      entry->Remove();
      return false;
    }
  }
  return SUCCEEDED(entry->Commit());
}

// The cache is filled before the library is touched, so a failed store leaves no book behind,
// though entries committed earlier in the loop remain.
bool makeShowcase(TMediaContainerModel* shelf) {
  for (const Stored& stored : kEntries)
    if (!storeCached(std::string(kVisit) + stored.leaf, "Network", stored.type, stored.body)) return false;
  tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
  TModelPtr<TBookModel> book = made<TBookModel>(T_BOOK_MODEL_NAME);
  TModelPtr<TChapterModel> chapter = made<TChapterModel>(T_CHAPTER_MODEL_NAME);
  TModelPtr<TPageModel> one = pageOf("One", "one.htm", "text/html");
  TModelPtr<TPageModel> two = pageOf("Two", "two.htm", "text/html");
  // kEntries has no gone.htm, so this page is in the book without content being stored for it
  // here.
  TModelPtr<TPageModel> gone = pageOf("Gone", "gone.htm", "text/html");
  if (!book || !chapter || !one || !two || !gone) return false;
  book->setName("Showcase");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  // The marks receive the very address that pageOf gave the page's content.
  if (!summary || !annotate(one, CString((std::string(kShown) + "one.htm").c_str()))) return false;
  chapter->setTitle("Chapter A");
  // The resulting order is One, then Chapter A with Two and Gone inside it.
  summary->addPage(one, true);
  summary->addPage(chapter, true);
  chapter->addPage(two, true);
  chapter->addPage(gone, true);
  // The book reaches the shelf only when it is complete; each failure above returns before this
  // and before the commit.
  shelf->addMedium(book);
  level.commit();
  return true;
}

}  // namespace tlshare::tool
