// The program's clipboard formats, the receiver's wrapper of a drop and the formats' small readers.
#include "Interface/Main/TOleDataObject.h"

#include "Collections/TLockedArray.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TDragAndDropAnnotationData.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Os/Utils/TErr.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/LastError.h"

// Registers clipboard formats, sorts what a drop or paste offers into one kind, and hands out its
// blocks as locked memory. The format ids start at 0, which the readers here take as "not offered"
// until the two registration functions have run. fetch gets a block, locks it and leaves it in a
// member medium; the getters remember the pointer, and the destructor undoes the lock and releases
// the block.
CLIPFORMAT TOleDataObject::CF_TOMELO_BOOK = 0;
CLIPFORMAT TOleDataObject::CF_TOMELO_BOOKALIAS = 0;
CLIPFORMAT TOleDataObject::CF_TOMELO_PAGE = 0;
CLIPFORMAT TOleDataObject::CF_TOMELO_URL = 0;
CLIPFORMAT TOleDataObject::CF_TOMELO_NEWCHAPTER = 0;
CLIPFORMAT TOleDataObject::CF_SHELL_LINK_NAME = 0;
CLIPFORMAT TBookSelection::gFormat = 0;
CLIPFORMAT TDragAndDropAnnotationData::gStickerFormat = 0;
CLIPFORMAT TDragAndDropAnnotationData::gKeywordFormat = 0;
CLIPFORMAT TInterfaceUtils::gURLFormat = 0;
CLIPFORMAT TInterfaceUtils::gNBookmarkFormat = 0;

bool TOleDataObject::RegisterClipboardFormatA() {
  struct Format {
    const char* name;
    CLIPFORMAT* id;
  } const formats[] = {
      {"Tomelo Book ClipFormat", &CF_TOMELO_BOOK},         {"Tomelo BookAlias ClipFormat", &CF_TOMELO_BOOKALIAS},
      {"Tomelo Page ClipFormat", &CF_TOMELO_PAGE},         {"Tomelo URL ClipFormat", &CF_TOMELO_URL},
      {"Tomelo NewChapter ClipFormat", &CF_TOMELO_NEWCHAPTER}, {"FileGroupDescriptor", &CF_SHELL_LINK_NAME},
  };
  for (const Format& f : formats) {
    // The system gives equal names equal ids, so sender and receiver agree through the string
    // alone. The leading :: reaches the system call, whose ANSI name this method shares.
    const UINT id = ::RegisterClipboardFormat(f.name);
    if (id == 0) {
      LPSTR reason = nullptr;
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       ::GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&reason), 0);
      // The system allocates the text; the pointer stays null when it has none, hence the empty
      // text here and the test before LocalFree.
      TErr::trace(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, __FILE__, __LINE__, reason ? reason : "");
      if (reason) ::LocalFree(reason);
      return false;
    }
    *f.id = static_cast<CLIPFORMAT>(id);
  }
  return true;
}

// Refusals are not reported: the id is then 0, and GetSubType and the annotation reader treat that
// format as absent.
void RegisterTLGuiClipboardFormats() {
  TBookSelection::gFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormat("TBookSelection"));
  TDragAndDropAnnotationData::gStickerFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormat("Sticker annotation data"));
  TDragAndDropAnnotationData::gKeywordFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormat("Keyword annotation data"));
  TInterfaceUtils::gURLFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormat("UniformResourceLocator"));
  TInterfaceUtils::gNBookmarkFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormat("Netscape Bookmark"));
}

// ---- the wrapper ----

TOleDataObject::TOleDataObject() = default;

TOleDataObject::~TOleDataObject() {
  for (STGMEDIUM* medium : {&m_pageMedium, &m_fileMedium, &m_urlMedium}) {
    // A medium that fetch never filled is still TYMED_NULL and is passed over; a filled one
    // carries exactly one lock.
    if (medium->tymed != TYMED_HGLOBAL || !medium->hGlobal) continue;
    ::GlobalUnlock(medium->hGlobal);
    ::ReleaseStgMedium(medium);
  }
}

// Writes `medium` only on success. After a failure it stays TYMED_NULL, so the getter tries again
// at its next call.
void* TOleDataObject::fetch(CLIPFORMAT format, STGMEDIUM& medium, SIZE_T minimum) {
  if (!format || !IsDataAvailable(format)) return nullptr;
  FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM got{};
  if (!GetData(format, &got, &wanted)) return nullptr;
  // A block may be larger than what was asked for, so only a lower bound is tested; a minimum of 1
  // turns away an empty block.
  if (got.tymed != TYMED_HGLOBAL || !got.hGlobal || ::GlobalSize(got.hGlobal) < minimum) {
    ::ReleaseStgMedium(&got);
    return nullptr;
  }
  void* locked = ::GlobalLock(got.hGlobal);
  if (!locked) {
    ::ReleaseStgMedium(&got);
    return nullptr;
  }
  // Copying the structure hands the block over to the member; `got` must not be released after
  // this.
  medium = got;
  return locked;
}

TDragAndDropPageData* TOleDataObject::GetPageData() {
  if (!m_pageData && m_pageMedium.tymed == TYMED_NULL)
    m_pageData = static_cast<TDragAndDropPageData*>(fetch(CF_TOMELO_PAGE, m_pageMedium, sizeof(TDragAndDropPageData)));
  return m_pageData;
}

HDROP TOleDataObject::GetFileData() {
  // The files' readers take the block itself, as they do the handle a window is given.
  if (!m_fileData && m_fileMedium.tymed == TYMED_NULL && fetch(CF_HDROP, m_fileMedium, 1))
    m_fileData = reinterpret_cast<HDROP>(m_fileMedium.hGlobal);
  return m_fileData;
}

const char* TOleDataObject::GetUrlData() {
  // The address is read from plain text, not from the formats by which GetSubType recognises eUrl,
  // so null is possible even for that kind.
  if (!m_urlData && m_urlMedium.tymed == TYMED_NULL) m_urlData = static_cast<const char*>(fetch(CF_TEXT, m_urlMedium, 1));
  return m_urlData;
}

// The first match wins, so the order decides when several formats are offered: files together with
// a URL give eFiles. A block of 3 pages gives eSeveralPages; with 1 page, the model's name decides
// between eOneChapter and eOnePage.
eDragAndDropDataType TOleDataObject::GetSubType() {
  m_dataType = eNone;
  // A page block without pages is not a page drop: there is no page 0 to look at.
  if (CF_TOMELO_PAGE && IsDataAvailable(CF_TOMELO_PAGE))
    if (TDragAndDropPageData* pages = GetPageData(); pages && pages->getPageCount() > 0) {
      if (pages->getPageCount() > 1) return m_dataType = eSeveralPages;
      TModelPtr<TPageModel> first;
      pages->getPageAt(0, &first);
      const bool chapter = first && first->getModelName() == T_CHAPTER_MODEL_NAME;
      return m_dataType = chapter ? eOneChapter : eOnePage;
    }
  auto offered = [this](CLIPFORMAT format) { return format && IsDataAvailable(format); };
  if (offered(TBookSelection::gFormat)) return m_dataType = eBookSelection;
  if (offered(CF_HDROP)) return m_dataType = eFiles;
  if (offered(CF_TOMELO_NEWCHAPTER)) return m_dataType = eNewChapter;
  if (offered(TInterfaceUtils::gURLFormat) || offered(TInterfaceUtils::gNBookmarkFormat)) return m_dataType = eUrl;
  return m_dataType;
}

// ---- annotations ----

TDragAndDropAnnotationData* TDragAndDropAnnotationData::getSafeDragAndDropAnnotationData(COleDataObject* data,
                                                                                         CLIPFORMAT format) {
  // The block holds only the address of the annotation data, not the data itself. It is copied out
  // before the block is freed; a block shorter than a pointer gives null.
  if (!data || !format) return nullptr;
  HGLOBAL block = data->GetGlobalData(format);
  if (!block) return nullptr;
  TDragAndDropAnnotationData* address = nullptr;
  if (::GlobalSize(block) >= sizeof(address))
    if (const void* start = ::GlobalLock(block)) {
      memcpy(&address, start, sizeof(address));
      ::GlobalUnlock(block);
    }
  ::GlobalFree(block);
  return address;
}
