// The page document: one link item at a time, its saves turned into new versions of the page's URL, and the page of a new document.
#include "Interface/Main/COlePageDoc.h"

#include "Control/TLControl.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/TBookUtils.h"
#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TSound.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Resources.h"

// Follows a file through an OLE link while another program edits it. LinkFromFile makes the item,
// links it and opens it; GetPage and InsertPage work on that item, so they come after it. OnChange
// turns the program's notifications into SaveItem and CloseItem. Two flags steer this: m_bClosed
// makes SaveItem return at once, and m_bSaved keeps CloseItem from saving a second time. Closing
// leaves the item and its page in place until DeleteItem, reached from the next CreateItem, a
// failed link or OnCloseDocument, lets both go.
IMPLEMENT_DYNAMIC(COlePageItem, COleClientItem)
IMPLEMENT_DYNCREATE(COlePageDoc, COleLinkingDoc)

namespace {

// LinkFromFile logs these in hexadecimal: 8000401c means that the link could not be made, 8000401d
// that the opening failed.
constexpr HRESULT kLinkFailed = static_cast<HRESULT>(0x8000401C);
constexpr HRESULT kOpenFailed = static_cast<HRESULT>(0x8000401D);
constexpr int IDM_ONE_DOCUMENT = 1054;
constexpr int IDM_DOCUMENT_FAILED = 1057;
constexpr UINT IDW_OPENED = 110;
constexpr UINT IDH_NEW_DOCUMENT = 10000;
constexpr UINT IDS_HELP_TOPIC = 920;
constexpr UINT IDS_HELP_FILE_NAME = 922;

}  // namespace

COlePageItem::COlePageItem(COlePageDoc* document) : COleClientItem(document) {}

void COlePageItem::OnChange(OLE_NOTIFICATION notification, DWORD parameter) {
  COleClientItem::OnChange(notification, parameter);
  auto* document = static_cast<COlePageDoc*>(GetDocument());
  if (!document) return;
  if (notification == OLE_SAVED) document->SaveItem();
  else if (notification == OLE_CLOSED) document->CloseItem();
}

COlePageDoc::COlePageDoc() = default;

COlePageDoc::~COlePageDoc() {
  if (m_pItem) {
    COlePageItem* item = m_pItem;
    // Cleared before Delete, so a notification arriving meanwhile finds no item in SaveItem and
    // makes no version.
    m_pItem = nullptr;
    item->Delete(TRUE);
  }
  if (m_pPage) m_pPage->release();
}

std::vector<std::string>& COlePageDoc::Recorded() {
  static std::vector<std::string> recorded;
  return recorded;
}

// Makes at most two attempts. Where the system is not NT, IsTomeloPadTested runs before each
// attempt and again after a failed link or opening: TRUE then ends with the error message, FALSE
// after the first attempt leads to a second. For a file that is not text/plain it answers TRUE, so
// one failure is final, as it is on NT.
BOOL COlePageDoc::LinkFromFile(CString path, LPCSTR title) {
  Recorded().push_back("link " + std::string(static_cast<LPCSTR>(path)));
  for (int attempt = 0;; ++attempt) {
    bool restoreAfter = false;
    if (!TSystemInfo::IsWin32NT()) restoreAfter = !IsTomeloPadTested(path);
    const HRESULT hr = link(path, title);
    if (hr == S_OK) {
      if (restoreAfter) {
        CString copy = path, extension;
        TPath::FindExtension(copy, extension);
        TExtensionToShellNewHelper().SwapDefaultHandler(TExtensionToShellNewHelper::kGiveBack, extension, nullptr);
      }
      return TRUE;
    }
    if (hr == S_FALSE) return FALSE;  // no item: reported already
    // Nothing is swapped around the opening where the system is NT: another attempt would change nothing.
    const BOOL tested = TSystemInfo::IsWin32NT() ? TRUE : IsTomeloPadTested(path);
    if (tested || attempt > 0) {
      TL_TRACE(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, IDM_DOCUMENT_FAILED);
      TL_TRACE(TErr::D_LOG, TErr::G_FAT, TErr::NO_ID, "document creation fail: %1!x!", static_cast<DWORD>(hr));
      return FALSE;
    }
  }
}

// S_OK, S_FALSE when no item could be made, or the failure of the link or of the opening.
HRESULT COlePageDoc::link(const CString& path, LPCSTR title) {
  COlePageItem* item = CreateItem();
  if (!item) return S_FALSE;
  item->m_strUrl = "file://" + path;
  if (title) item->m_strTitle = title;
  HRESULT hr = S_OK;
  if (!item->CreateLinkFromFile(path, CLSID_NULL, OLERENDER_DRAW)) hr = kLinkFailed;
  else if (!item->DoVerb(OLEIVERB_OPEN, nullptr)) hr = kOpenFailed;
  // CreateItem set m_bClosed to false; putting it back to true keeps OnCloseDocument from running
  // CloseItem for an item that is gone.
  if (hr != S_OK) {
    DeleteItem();
    m_bClosed = true;
    return hr;
  }
  TSoundManager::PlayFromResource(IDW_OPENED);
  return S_OK;
}

// More than a test: for a text/plain extension it calls SwapDefaultHandler with kTakeOver and
// returns that call's result. A file with no extension or of another type gives TRUE and swaps
// nothing.
BOOL COlePageDoc::IsTomeloPadTested(const CString& path) {
  CString copy = path, extension;
  TPath::FindExtension(copy, extension);
  if (extension.IsEmpty() || !IsTextPlainType(path, extension) || !RegisterTomeloPad()) return TRUE;
  return TExtensionToShellNewHelper().SwapDefaultHandler(TExtensionToShellNewHelper::kTakeOver, extension, nullptr)
             ? TRUE
             : FALSE;
}

BOOL COlePageDoc::IsTextPlainType(const CString&, const CString& extension) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, extension, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Unable to open RegKey (%1)", static_cast<LPCSTR>(extension));
    return FALSE;
  }
  char value[256] = "";
  DWORD size = sizeof value, type = 0;
  const LONG read = RegQueryValueEx(key, "Content Type", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  // A missing value, one that is not REG_SZ or one too long for the 256-byte buffer counts as not
  // text/plain, so no handler is swapped.
  if (read != ERROR_SUCCESS || type != REG_SZ) {
    TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Unable to QueryValue (%1)/(Content Type)",
             static_cast<LPCSTR>(extension));
    return FALSE;
  }
  return CString(value).CompareNoCase("text/plain") == 0 ? TRUE : FALSE;
}

COlePageItem* COlePageDoc::CreateItem() {
  // A program that has ended leaves nothing to wait for: its item closes, saving what it kept.
  if (m_pItem && !m_bClosed && !m_pItem->IsRunning()) m_pItem->Close();
  // Tested again because Close above can reach CloseItem through OnChange and set m_bClosed. Null
  // makes link return S_FALSE, on which LinkFromFile gives up without a second message.
  if (m_pItem && !m_bClosed) {
    TL_TRACE(TErr::D_BOX | TErr::D_LOG, TErr::G_WAR, IDM_ONE_DOCUMENT);
    return nullptr;
  }
  if (m_pItem) DeleteItem();
  m_pItem = new COlePageItem(this);
  m_bClosed = false;
  m_bSaved = false;
  return m_pItem;
}

void COlePageDoc::DeleteItem() {
  if (m_pPage) {
    m_pPage->release();
    m_pPage = nullptr;
  }
  if (!m_pItem) return;
  COlePageItem* item = m_pItem;
  m_pItem = nullptr;
  item->Delete(TRUE);
}

void COlePageDoc::GetPage(TPageModel* page) {
  Recorded().push_back("page");
  // Taken before the old reference goes: when the same page is bound again, releasing first could
  // destroy it.
  if (page) page->addRef();
  if (m_pPage) m_pPage->release();
  m_pPage = page;
  if (!m_pItem || !page) return;
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  m_pItem->m_strUrl = content ? TUrl(content->getUrl()).extendedUrlString(true) : CString("about:pelinor");
}

void COlePageDoc::SaveItem() {
  if (m_bClosed) return;
  if (!m_pItem) {
    TL_TRACE(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "Document saved, but m_pItem was NULL");
    m_bSaved = true;
    return;
  }
  TUrl url(m_pItem->m_strUrl);
  CString internal;
  // A URL that already carries a TPelinorUrlInfo gets a new id; any other is wrapped in a
  // TPelinorUrl. The result stays local: m_strUrl is not changed, so the next save starts from the
  // same URL again.
  if (auto* info = dynamic_cast<TPelinorUrlInfo*>(url.getExtendedInfo())) {
    info->newId();
    internal = url.extendedUrlString(true);
  } else {
    internal = TPelinorUrl(m_pItem->m_strUrl, 0).extendedUrlString(true);
  }
  TModelPtr<TContentsBagModel> bag;
  if (m_pPage && TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false)) {
    TModelPtr<TContentModel> content;
    content.Attach(bag->getContentForUrl(internal));
    m_pPage->setContent(content, true);
  }
  TL_TRACE(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "Document saved: %1", static_cast<LPCSTR>(internal));
  m_bSaved = true;
}

void COlePageDoc::CloseItem() {
  // A program that closes without reporting a save still gets one save here. It must come before
  // m_bClosed is set, since SaveItem does nothing once that is true.
  if (!m_bSaved) SaveItem();
  m_bClosed = true;
}

CString COlePageDoc::findTemporaryPageUrl() {
  CString languagePath;
  if (AfxGetApp()) {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    if (TLanguage::GetCurrentLanguageDllPath(languagePath)) {
      // The pack is read as data, never run.
      HMODULE pack = LoadLibraryEx(languagePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
      const bool hasPage = pack && FindResource(pack, MAKEINTRESOURCE(IDH_NEW_DOCUMENT), RT_HTML);
      if (pack) FreeLibrary(pack);
      if (!hasPage) languagePath.Empty();
    } else {
      languagePath.Empty();
    }
  }
  if (languagePath.IsEmpty()) return "about:blank";
  CString helpFile = TAppInfo().GetPath(), helpName, topic, inner, url;
  helpName.LoadString(IDS_HELP_FILE_NAME);
  topic.LoadString(IDS_HELP_TOPIC);
  TPath::AddPath(helpFile, helpName);
  inner.Format("its:%s::/%s", static_cast<LPCSTR>(helpFile), static_cast<LPCSTR>(topic));
  // The help topic's address follows the # as a fragment, so it plays no part in finding resource
  // 10000 in the pack.
  url.FormatMessage("res://%1/%2!d!#%3", static_cast<LPCSTR>(languagePath), int(IDH_NEW_DOCUMENT),
                    static_cast<LPCSTR>(inner));
  return url;
}

void COlePageDoc::InsertPage() {
  Recorded().push_back("insert");
  const CString url = findTemporaryPageUrl();
  CComPtr<IBookControler> controler;
  TPageModel* added = nullptr;
  TBookUtils::addUrlPage(url, &controler, &added);
  if (!added) return;
  if (m_pPage) m_pPage->release();
  // Takes over the reference addUrlPage handed out, with no addRef; DeleteItem or the destructor
  // releases it.
  m_pPage = added;
  if (!m_pPage) return;
  if (m_pItem) m_pPage->setTitle(m_pItem->m_strTitle);
  addPageBehaviour(m_pPage, PAGE_USER_TITLE);
  controler->Execute(IBookControler::GIVEN_PAGE, 1, tlcontrol::modelVariant(static_cast<TObjectModel*>(m_pPage)));
}

void COlePageDoc::OnCloseDocument() {
  Recorded().push_back("close");
  // The link ends here: what the program saves later is not seen.
  if (!m_bClosed) CloseItem();
  // Comes after CloseItem because it releases the page that a last SaveItem still needs.
  DeleteItem();
  COleLinkingDoc::OnCloseDocument();
}
