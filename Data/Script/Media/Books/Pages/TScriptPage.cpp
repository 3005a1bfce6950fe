// The page object: members over the page model, the built-in pages' texts and the page's annotations.
#include "Data/Script/Media/Books/Pages/TScriptPage.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Script/TDualBook.h"
#include "Data/Script/TScriptAnnotation.h"
#include "Data/Script/TScriptChapter.h"
#include "Data/Script/TScriptObjectSupport.h"
#include "Data/Script/TScriptObjects.h"
#include "Data/TDBTransaction.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TUrl.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/THTMLString.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/CRuntime.h"

using namespace tlscript;

// Serves one page to scripts: its address, title, identifier, place in the book, annotations and
// HTML source. The object holds a model, page() narrows it to a page model, and the members work
// on that; helpers that take the page as a parameter do the same work for a page handed to them.
// The source is either built from a resource, for pages picked out by book, identifier or
// position, or read from the cached file of the page's address.
const tomelo::com::DispatchTable<IScriptPage>& scriptPageTable() {
  using namespace tomelo::com;
  // Built once, on the first call, and handed out by reference afterwards.
  static const DispatchTable<IScriptPage> table{TLSCRIPT_PAGE_TABLE};
  return table;
}

namespace {

constexpr unsigned kSearchPageResource = 10018;
constexpr unsigned kAuthorPageResource = 10002;
constexpr unsigned kAuthorPageTitleString = 590;

// Ties a page identifier in the preferences book to the HTML resource that is its source.
struct PreferencePage {
  const char* identifier;
  unsigned resource;
};
const PreferencePage kPreferencePages[] = {
    {"authorPref", 10008},       {"indexPref", 10009}, {"languagePref", 10010}, {"lookPref", 10011},
    {"documentPathPref", 10012}, {"soundPref", 10013}, {"stretchPref", 10014},
};

// Texts typed by users or brought in with an archive go into a page whose scripts reach window.external.
CString escapeHtml(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A photo is shown from a file or the Web only: any other scheme (script among them) counts as none. A photo the
// library keeps in its internal form is shown by the address inside it; a file's path becomes its file address,
// which the page, itself at an address of the program, cannot take for one of its own.
CString safePhoto(const CString& stored) {
  CString photo = stored;
  // Unwrapped before the tests below, so that they look at the address inside and not at the
  // internal form.
  if (TPelinorUrlInfo::isInternal(stored)) photo = TUrl(stored).simpleUrlString();
  if (photo.Left(1) == "/") return "file://" + photo;
  const int colon = photo.Find(':');
  if (colon < 0) return photo;
  for (int i = 0; i < colon; ++i) {
    const char c = photo[i];
    const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '-' || c == '.';
    if (!schemeChar) return photo;  // no scheme: a relative path
  }
  CString scheme = photo.Left(colon);
  // Schemes compare without regard to case; the photo itself is returned as it was written.
  scheme.MakeLower();
  return scheme == "file" || scheme == "http" || scheme == "https" ? photo : CString();
}

HRESULT giveFormatted(THTMLString& text, int loaded, BSTR* out) {
  // A resource that could not be loaded gives S_FALSE and leaves the out value as the caller set
  // it.
  if (!loaded) return S_FALSE;
  return giveText(text, out);
}

HRESULT authorPage(TBookModel* book, BSTR* out) {
  CString name, email, photo;
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book->getProperty("Author Properties"));
  if (author) {
    author->getString("Name", name);
    author->getString("EMail", email);
    author->getString("Photo", photo);
    photo = safePhoto(photo);
    // Also catches a photo that safePhoto turned into nothing, not just one that was never set.
    if (photo.IsEmpty()) photo = TAppInfo().GetDefaultAppPhotoUrl();
  }
  CString title;
  if (!TLLoadString(kAuthorPageTitleString, title) || title.IsEmpty()) {
    TErr::trace(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, __FILE__, __LINE__,
                "The IDS_PROPERTY_PAGE_TITLE string resource couldn't be loaded, using default title");
    title = "Author's Page";
  }
  THTMLString text;
  // The book's and the author's texts are stored data and are escaped here; the title comes from
  // the program's own strings and goes in as it is. The photo is escaped only after safePhoto,
  // which has to see the raw address.
  const int loaded = text.Format(kAuthorPageResource, escapeHtml(book->getName()), escapeHtml(name),
                                 escapeHtml(email), escapeHtml(photo), title);
  return giveFormatted(text, loaded, out);
}

HRESULT cachedBody(TPageModel* page, BSTR* out) {
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  if (!content) return E_FAIL;
  const std::u16string url = tomelo::com::toUtf16(static_cast<LPCSTR>(content->getUrl()));
  CComPtr<IPelinorCacheEntry> entry;
  // A missing cache entry is answered with a fixed text in place of the body, not with a failure.
  if (FAILED(CacheGetEntry(reinterpret_cast<LPCWSTR>(url.c_str()), u"Network", &entry, 1)) || !entry)
    return giveText("Not Available !!!!", out);
  CComBSTR path;
  HRESULT hr = entry->GetLocalFile(&path);
  if (FAILED(hr)) return hr;
  // Binary mode, so that the number of bytes read can match the length measured below.
  FILE* file = fopen(tomelo::com::toUtf8(path.m_str).c_str(), "rb");
  if (!file) return E_FAIL;
  std::vector<char> body;
  bool read = fseek(file, 0, SEEK_END) == 0;
  const long length = read ? ftell(file) : -1;
  read = read && length >= 0 && fseek(file, 0, SEEK_SET) == 0;
  if (read) {
    // An empty file passes: nothing is read, zero equals zero, and the source is an empty text.
    body.resize(size_t(length));
    read = fread(body.data(), 1, body.size(), file) == body.size();
  }
  fclose(file);
  if (!read) return E_FAIL;
  return giveText(CString(body.data(), int(body.size())), out);
}

}  // namespace

// Takes over the reference in page before looking at hr, so it is released on each way out. A
// success without a page, such as S_FALSE with 0, is returned as it is and leaves out untouched;
// with a page, hr comes back unless making the object fails.
HRESULT TScriptPage::givePage(HRESULT hr, LONG_PTR page, IDispatch** out) {
  TModelPtr<TObjectModel> held;
  held.Attach(reinterpret_cast<TObjectModel*>(page));
  if (FAILED(hr) || !held) return hr;
  HRESULT made = giveObject<TScriptPage>(held, out);
  return FAILED(made) ? made : hr;
}

// Null when nothing is held or the held model is no page, so callers must check before use.
TPageModel* TScriptPage::page() const { return m_model ? dynamic_cast<TPageModel*>(model()) : nullptr; }

STDMETHODIMP TScriptPage::get_url(BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!page()) return E_FAIL;
  TModelPtr<TContentModel> content;
  content.Attach(page()->getContent());
  return readText(out, [&] { return content ? TUrl(content->getUrl()).simpleUrlString(true) : CString(); });
}

STDMETHODIMP TScriptPage::get_extendedUrl(BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!page()) return E_FAIL;
  TModelPtr<TContentModel> content;
  content.Attach(page()->getContent());
  return readText(out, [&] { return content ? TUrl(content->getUrl()).extendedUrlString(true) : CString(); });
}

STDMETHODIMP TScriptPage::put_url(BSTR url) {
  if (!page()) return E_FAIL;
  TModelPtr<TContentsBagModel> bag;
  if (!TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false)) return E_FAIL;
  // The script's text is made a canonical internal address first, and its extended form is what
  // the contents bag is asked for. The page is not changed when the bag gives no content.
  TPelinorUrl internal(textOf(url), 0);
  internal.canonicalize(TUrl::kCanonicalFlags);
  TModelPtr<TContentModel> content;
  content.Attach(bag->getContentForUrl(internal.extendedUrlString(true)));
  if (!content) return E_FAIL;
  page()->setContent(content, false);
  return S_OK;
}

STDMETHODIMP TScriptPage::get_mime(BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return E_NOTIMPL;  // the MIME type is the cache's to tell
}

// Clears out before looking at the page, so a failure leaves null and not the caller's old value.
HRESULT TScriptPage::bookOf(TPageModel* page, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!page) return E_FAIL;
  return giveNewObject<TDualBook>(page->getBook(), out);
}

HRESULT TScriptPage::chapterOf(TPageModel* page, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!page) return E_FAIL;
  return giveNewObject<TScriptChapter>(page->getChapter(), out);
}

HRESULT TScriptPage::titleOf(TPageModel* page, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!page) return E_FAIL;
  return readText(out, [&] { return page->getTitle(); });
}

HRESULT TScriptPage::setTitleOf(TPageModel* page, BSTR title) {
  if (!page) return E_FAIL;
  page->setTitle(textOf(title));
  return S_OK;
}

HRESULT TScriptPage::positionOf(TPageModel* page, LONG* out) {
  if (!out) return E_INVALIDARG;
  *out = 0;
  if (!page) return E_FAIL;
  *out = page->getPosition();
  return S_OK;
}

HRESULT TScriptPage::identifierOf(TPageModel* page, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!page) return E_FAIL;
  return readText(out, [&] { return page->getIdentifier(); });
}

// Whether the identifier was set is told by done, not by the HRESULT. A page without a book, or an
// identifier already found in the book, gives S_OK with done 0; that includes the page's own
// present identifier, since the search does not leave the page itself out.
HRESULT TScriptPage::setIdentifierOf(TPageModel* page, BSTR id, LONG* done) {
  if (!done) return E_INVALIDARG;
  *done = 0;
  if (!page) return S_OK;
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  if (!book) return S_OK;
  const CString identifier = textOf(id);
  TModelPtr<TPageModel> holder;
  holder.Attach(book->findPageByIdentifier(identifier));
  if (holder) return S_OK;
  page->setIdentifier(identifier);
  *done = 1;
  return S_OK;
}

STDMETHODIMP TScriptPage::get_book(IDispatch** out) { return bookOf(page(), out); }
STDMETHODIMP TScriptPage::get_chapter(IDispatch** out) { return chapterOf(page(), out); }
STDMETHODIMP TScriptPage::get_title(BSTR* out) { return titleOf(page(), out); }
STDMETHODIMP TScriptPage::put_title(BSTR title) { return setTitleOf(page(), title); }
STDMETHODIMP TScriptPage::get_position(LONG* out) { return positionOf(page(), out); }
STDMETHODIMP TScriptPage::get_id(BSTR* out) { return identifierOf(page(), out); }
STDMETHODIMP TScriptPage::SetId(BSTR id, LONG* done) { return setIdentifierOf(page(), id, done); }

STDMETHODIMP TScriptPage::get_number(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return E_NOTIMPL;  // a page's number is the book views' to show
}

STDMETHODIMP TScriptPage::get_annotations(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return S_OK;
}

STDMETHODIMP TScriptPage::get_Source(BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  TPageModel* p = page();
  if (!p) return E_FAIL;
  TModelPtr<TBookModel> book;
  book.Attach(p->getBook());
  if (!book) return E_FAIL;
  const CString bookId = book->getIdentifier();
  const CString pageId = p->getIdentifier();
  if (bookId == "surfBook" && pageId == "searchWeb") {
    CString language;
    TLanguage::GetPreferedUserMnemoLanguage(language);
    TAppInfo info;
    THTMLString text;
    const int loaded = text.StdFormat(kSearchPageResource, language, info.GetAuthorPartner(), info.GetAuthorUser(),
                                      info.GetAuthorSKU());
    return giveFormatted(text, loaded, out);
  }
  if (bookId == "preferencesBook") {
    for (const PreferencePage& pref : kPreferencePages) {
      if (pageId != pref.identifier) continue;
      THTMLString text;
      // StdFormat runs before the call and fills text, which giveFormatted takes by reference. An
      // identifier that is not in the table falls through to the general cases below.
      return giveFormatted(text, text.StdFormat(pref.resource), out);
    }
  }
  // The first page before the summary is the author's page, recognised by its place and not by an
  // identifier; the test is that both pointers are the same model.
  TModelPtr<TPageModel> first;
  first.Attach(book->getPageBeforeSummaryAt(1));
  if (first && static_cast<TPageModel*>(first) == p) return authorPage(book, out);
  return cachedBody(p, out);
}

// An annotation's id is the low 32 bits of its persistent object's address, read as a signed
// number, with or without a leading a_. An object at 0x100000010 has the id 16, one at 0xFFFFFFF0
// the id -16, and both a_16 and 16 find the first. Text left after the number, or the number 0,
// finds nothing.
TAnnotationModel* TScriptPage::findPageAnnotation(TPageModel* page, BSTR id) {
  if (!page || !id) return nullptr;
  CString text = textOf(id);
  if (text.Left(2) == "a_") text = text.Mid(2);
  char* end = nullptr;
  const LONG number = WinStrtol(text, &end, 10);
  if (!end || *end || number == 0) return nullptr;
  TModelIterator* annotations = page->getAnnotations();
  if (!annotations) return nullptr;
  TAnnotationModel* found = nullptr;
  while (!found && annotations->hasMoreElements()) {
    TModelPtr<TObjectModel> next;
    next.Attach(annotations->nextElement());
    if (!next) continue;
    const auto reference = int32_t(uint32_t(reinterpret_cast<uintptr_t>(next->getDBObject())));
    if (reference != number) continue;
    found = dynamic_cast<TAnnotationModel*>(static_cast<TObjectModel*>(next));
    // The local pointer lets go of its reference when this turn ends; the extra one is what the
    // caller gets.
    if (found) found->addRef();
  }
  delete annotations;
  return found;
}

STDMETHODIMP TScriptPage::get_annotation(BSTR id, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  TModelPtr<TAnnotationModel> annotation;
  annotation.Attach(findPageAnnotation(page(), id));
  if (!annotation) return S_FALSE;
  *out = WrapAnnotation(annotation);
  return *out ? S_OK : S_FALSE;
}

STDMETHODIMP TScriptPage::removeAnnotation(BSTR id) {
  TModelPtr<TAnnotationModel> annotation;
  annotation.Attach(findPageAnnotation(page(), id));
  // Covers the object without a page too, since the search finds nothing on null; page() can
  // therefore be used below.
  if (!annotation) return S_FALSE;
  TDBManager* library = TGlobalsDB::getLibraryDBManager();
  if (!library) return E_FAIL;
  TDBTransaction transaction(library, TDBManager::UPDATE_MODE);
  // Taken off the page before it is destroyed, so that the page does not keep an entry for a dead
  // annotation.
  page()->removeAnnotation(annotation);
  annotation->destroy();
  return S_OK;
}

STDMETHODIMP TScriptPage::containsAnnotation(BSTR id, LONG* result) {
  if (!result) return E_INVALIDARG;
  TModelPtr<TAnnotationModel> annotation;
  annotation.Attach(findPageAnnotation(page(), id));
  if (!annotation) return S_FALSE;
  *result = page()->containsAnnotation(annotation) ? 1 : 0;
  return S_OK;
}

STDMETHODIMP TScriptPage::create(BSTR kind, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!page()) return E_FAIL;
  const CString name = textOf(kind);
  TModelPtr<TAnnotationModel> annotation;
  // Kinds compare without regard to case. The new annotation is prepared first and joins the page
  // only at the end, so an unknown kind or a failed creation leaves the page as it was.
  if (name.CompareNoCase("sticker") == 0) {
    TModelPtr<TStickerModel> sticker;
    if (!TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &sticker, false)) return E_FAIL;
    sticker->setPosition(50, 50);
    sticker->setSize(100, 50);
    annotation = static_cast<TStickerModel*>(sticker);
  } else if (name.CompareNoCase("highlight") == 0) {
    TModelPtr<THighlighterModel> highlighter;
    if (!TMetaManager::createModelInstance(T_HIGHLIGHTER_MODEL_NAME, &highlighter, false)) return E_FAIL;
    annotation = static_cast<THighlighterModel*>(highlighter);
  } else {
    return E_NOTIMPL;
  }
  page()->addAnnotation(annotation);
  return WrapModel(annotation, out);
}
