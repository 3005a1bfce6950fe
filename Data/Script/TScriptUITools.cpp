// The user-interface tools and the branding objects of scripts.
#include "Data/Script/TScriptUITools.h"

#include <cstring>
#include <string>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Script/TScriptObjectSupport.h"
#include "Interface/Main/IBookWizard.h"
#include "Platform/Com/AtlBase.h"
#include "Os/UserInterface/CDirPickerDlg.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TSystemInfo.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Gui/CommonDialogs.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/MfcWin/ModalState.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/ShellExecute.h"

using tlscript::giveText;
using tlscript::textOf;

// Gives scripts message boxes, file and folder pickers, a way to open Web addresses, facts of the
// installation and branding texts. Each scriptable interface has a dispatch table here that maps
// names and ids to its methods, and the DispatchImpl base of its class is given that table's
// accessor. Results travel as BSTRs through giveText, with S_FALSE where the user picked nothing.
// Book branding looks in the current book's author properties first and falls back to the
// application's values, while application branding reads those values directly.
const tomelo::com::DispatchTable<IUITools>& scriptUIToolsTable() {
  using namespace tomelo::com;
  // Built on the first call and shared from then on. An id must stay unique within this table,
  // though other interfaces may use the same number.
  static const DispatchTable<IUITools> table{
      method(u"info", 0xa, &IUITools::info),
      method(u"dirPicker", 0xb, &IUITools::dirPicker),
      method(u"openWindow", 0xc, &IUITools::openWindow),
      method(u"alert", 0xd, &IUITools::alert),
      method(u"TomeloWebFullUrl", 0x10, &IUITools::TomeloWebFullUrl),
      method(u"FileChooser", 0x11, &IUITools::FileChooser, required(u"title"), required(u"fileTypes"),
             required(u"currentFile")),
      getter(u"LocalTime", 0x14, &IUITools::get_LocalTime),
      getter(u"LocalZone", 0x15, &IUITools::get_LocalZone),
      getter(u"DataPath", 0x16, &IUITools::get_DataPath),
      getter(u"UrlParams", 0x17, &IUITools::get_UrlParams),
      getter(u"PhotoPath", 0x18, &IUITools::get_PhotoPath),
      method(u"editBookProperties", 0x19, &IUITools::editBookProperties),
  };
  return table;
}

const tomelo::com::DispatchTable<IBranding>& scriptBrandingTable() {
  using namespace tomelo::com;
  static const DispatchTable<IBranding> table{
      getter(u"book", 0x1, &IBranding::get_book),
      getter(u"appli", 0x2, &IBranding::get_appli),
  };
  return table;
}

const tomelo::com::DispatchTable<IBookBranding>& scriptBookBrandingTable() {
  using namespace tomelo::com;
  // These are the names scripts see; two of the getters read a property with a different name in
  // the book.
  static const DispatchTable<IBookBranding> table{
      getter(u"AuthorSKU", 0xa, &IBookBranding::get_AuthorSKU),
      getter(u"AuthorPartner", 0xb, &IBookBranding::get_AuthorPartner),
      getter(u"AuthorUser", 0xc, &IBookBranding::get_AuthorUser),
      getter(u"AuthorPartnerRedirect", 0xd, &IBookBranding::get_AuthorPartnerRedirect),
      getter(u"AuthorPartnerImage", 0xe, &IBookBranding::get_AuthorPartnerImage),
  };
  return table;
}

const tomelo::com::DispatchTable<IAppliBranding>& scriptAppliBrandingTable() {
  using namespace tomelo::com;
  static const DispatchTable<IAppliBranding> table{
      getter(u"ReaderSKU", 0xa, &IAppliBranding::get_ReaderSKU),
      getter(u"ReaderPartner", 0xb, &IAppliBranding::get_ReaderPartner),
      getter(u"ReaderUser", 0xc, &IAppliBranding::get_ReaderUser),
  };
  return table;
}

namespace {

constexpr char kCaption[] = "Tomelo";
constexpr char kAuthorProperties[] = "Author Properties";
// The user can pick only a file and path that exist, and the read-only box is hidden.
constexpr DWORD kFileChooserFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

void showBox(BSTR message, UINT icon) {
  // Makes this module's MFC state current until the function returns, as a call from a script may
  // arrive under another module's state.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  tomelo::mfc::ModalStateScope modal;
  MessageBoxA(nullptr, textOf(message), kCaption, MB_OK | icon);
}

HRESULT giveFact(BSTR* out, const CString& text) {
  if (!out) return E_INVALIDARG;
  return giveText(text, out);
}

// Only addresses of the Web go to the browser: an address may come from a book's branding, which archives
// carry in from elsewhere.
bool isWebAddress(const CString& url) {
  CString lower = url;
  lower.MakeLower();
  return lower.Left(7) == "http://" || lower.Left(8) == "https://";
}

// A field of the current book's author properties; an empty text for none. A shown book without author
// properties gets an empty set.
CString bookBrandingField(LPCSTR field) {
  TBookModel* raw = nullptr;
  if (!TContextModel::gContext || TContextModel::gContext->getBook(&raw) != S_OK || !raw) return CString();
  TModelPtr<TBookModel> book;
  // Attach takes over the reference that getBook handed out, so the book is released on every
  // return below.
  book.Attach(raw);
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book->getProperty(kAuthorProperties));
  if (!author) {
    if (!TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &author, true) || !author) return CString();
    // Asking for a field can therefore change the book: the new empty set becomes its property,
    // and later calls find it there.
    book->putProperty(kAuthorProperties, author);
  }
  CString value;
  if (!author->getString(field, value)) value.Empty();
  return value;
}

HRESULT giveBranding(BSTR* out, LPCSTR field, CString (*fallback)()) {
  if (!out) return E_INVALIDARG;
  CString value = bookBrandingField(field);
  // A field that is missing, a field that is empty and the lack of a current book all look the
  // same here, and each leads to the fallback. The fallback is a function so that the application
  // is asked only when needed.
  if (value.IsEmpty()) value = fallback();
  return giveText(value, out);
}

CString appSKU() { return TAppInfo().GetAuthorSKU(); }
CString appPartner() { return TAppInfo().GetAuthorPartner(); }
CString appUser() { return TAppInfo().GetAuthorUser(); }
CString appRedirect() { return TAppInfo().GetAuthorPartnerDefaultRedirect(); }
CString noImage() { return CString(); }

}  // namespace

std::string FileChooserFilterOf(const CString& fileTypes) {
  // A std::string with an explicit length, because the result holds zero characters in its middle.
  std::string filter(LPCSTR(fileTypes), size_t(fileTypes.GetLength()));
  for (char& c : filter)
    if (c == '|' || c == ':') c = '\0';
  // The file dialog reads pairs of zero-terminated texts up to an empty one.
  // "Images|*.jpg:All|*.*" becomes Images, *.jpg, All and *.*, each ended by a zero, and the
  // second zero added here closes the list.
  filter.append(2, '\0');
  return filter;
}

HRESULT TScriptUITools::Make(IDispatch** out) { return tlscript::giveNewScriptObject<TScriptUITools, IUITools>(out); }

STDMETHODIMP TScriptUITools::info(BSTR message) {
  showBox(message, MB_ICONINFORMATION);
  return S_OK;
}

// The wizard factory's answer as the script's: S_FALSE for an object that is no book of the scripts.
STDMETHODIMP TScriptUITools::editBookProperties(IDispatch* book) {
  CLSID factoryClass;
  // The wizard is found by its registered ProgID, so this module needs no link to it; if it is not
  // registered the script gets E_FAIL.
  if (FAILED(CLSIDFromProgID(u"Tomelo.Wizard.Factory", &factoryClass))) return E_FAIL;
  CComPtr<IWizardFactory> factory;
  HRESULT hr = CoCreateInstance(factoryClass, nullptr, CLSCTX_INPROC_SERVER, IID_IWizardFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) return FAILED(hr) ? hr : E_NOINTERFACE;
  void* made = nullptr;
  if (factory->CreateWizard(IID_IBookWizard, &made) != S_OK || !made) return E_FAIL;
  CComPtr<IBookWizard> wizard;
  // The factory returns the pointer with a reference, which Attach takes over without adding
  // another. The cast from void* is valid because this very interface was asked for.
  wizard.Attach(static_cast<IBookWizard*>(made));
  return wizard->EditBookProperties(book);
}

STDMETHODIMP TScriptUITools::alert(BSTR message) {
  showBox(message, MB_ICONWARNING);
  return S_OK;
}

STDMETHODIMP TScriptUITools::dirPicker(BSTR initialFolder, BSTR text, BSTR* out) {
  if (!out) return E_INVALIDARG;
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CDirPickerDlg picker(AfxGetMainWnd());
  picker.SetInitPath(textOf(initialFolder));
  picker.SetTitle(textOf(text));
  // A cancelled dialog leaves the caller's text untouched.
  if (!picker.AskDir()) return S_FALSE;
  // The old text is replaced, so on entry *out must be null or a valid BSTR.
  SysFreeString(*out);
  return giveText(picker.GetSelectedPath(), out);
}

STDMETHODIMP TScriptUITools::openWindow(BSTR url) {
  const CString address = textOf(url);
  // Any other address is dropped silently: the script gets S_OK in both cases.
  if (isWebAddress(address)) ShellExecuteA(nullptr, "open", "IEXPLORE.EXE", address, nullptr, SW_SHOWNORMAL);
  return S_OK;
}

STDMETHODIMP TScriptUITools::TomeloWebFullUrl(BSTR shortUrl, BSTR* out) {
  if (!out) return E_INVALIDARG;
  TAppInfo app;
  return giveText(app.BuildTomeloWebUrl(textOf(shortUrl)) + app.BuildFullUrlParameters(), out);
}

STDMETHODIMP TScriptUITools::FileChooser(BSTR title, BSTR fileTypes, VARIANT* currentFile, BSTR* out) {
  if (!out || !currentFile) return E_INVALIDARG;
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const std::string filter = FileChooserFilterOf(textOf(fileTypes));
  char file[MAX_PATH] = {};
  CString folder;
  // Only a non-empty string presets the dialog; a variant of another type opens it with no file
  // and no folder.
  if (currentFile->vt == VT_BSTR && currentFile->bstrVal && *currentFile->bstrVal) {
    CString current = textOf(currentFile->bstrVal);
    TUrl url(current);
    if (!url.getScheme().IsEmpty()) current = url.getFile();
    // Splits after the last "/": "C:/Photos/a.jpg" has it at index 9, giving the folder
    // "C:/Photos/" and the file "a.jpg". Without a "/" the index is -1, so the folder is empty and
    // the whole text becomes the file.
    const int slash = current.ReverseFind('/');
    folder = current.Left(slash + 1);
    // Copies at most MAX_PATH - 1 characters; the last byte stays zero from the initialiser, so a
    // long name is cut but still terminated.
    strncpy(file, current.Mid(slash + 1), sizeof file - 1);
  }
  const CString caption = textOf(title);
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  // The structure stores bare pointers, so filter, file, folder and caption must all outlive the
  // dialog call.
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  // A null folder leaves the choice of the starting place to the system.
  ofn.lpstrInitialDir = folder.IsEmpty() ? nullptr : LPCSTR(folder);
  ofn.lpstrTitle = caption;
  ofn.Flags = kFileChooserFlags;
  tomelo::mfc::ModalStateScope modal;
  // Zero means either a cancel or an error of the dialog, and the script sees S_FALSE for both.
  if (!GetOpenFileName(&ofn)) return S_FALSE;
  SysFreeString(*out);
  return giveText(CString(file), out);
}

// In these getters the fact is worked out before giveFact tests the out pointer, and afresh on
// each call, so nothing is cached.
STDMETHODIMP TScriptUITools::get_LocalTime(BSTR* out) { return giveFact(out, TLocalTime().GetStandardTime()); }
STDMETHODIMP TScriptUITools::get_LocalZone(BSTR* out) { return giveFact(out, TLocalTime().GetLocalZone()); }
STDMETHODIMP TScriptUITools::get_DataPath(BSTR* out) { return giveFact(out, TAppInfo().GetOSUserAppDataPath()); }
STDMETHODIMP TScriptUITools::get_UrlParams(BSTR* out) { return giveFact(out, TAppInfo().BuildFullUrlParameters()); }
STDMETHODIMP TScriptUITools::get_PhotoPath(BSTR* out) { return giveFact(out, TAppInfo().GetDefaultPhotoPath()); }

// ---- Branding ----

HRESULT TScriptBranding::Make(IDispatch** out) { return tlscript::giveNewScriptObject<TScriptBranding, IBranding>(out); }

STDMETHODIMP TScriptBranding::get_book(IDispatch** out) { return tlscript::giveNewScriptObject<TScriptBookBranding, IBookBranding>(out); }
STDMETHODIMP TScriptBranding::get_appli(IDispatch** out) {
  return tlscript::giveNewScriptObject<TScriptAppliBranding, IAppliBranding>(out);
}

STDMETHODIMP TScriptBookBranding::get_AuthorSKU(BSTR* out) { return giveBranding(out, "AuthorSKU", appSKU); }
STDMETHODIMP TScriptBookBranding::get_AuthorPartner(BSTR* out) {
  return giveBranding(out, "AuthorPartner", appPartner);
}
STDMETHODIMP TScriptBookBranding::get_AuthorUser(BSTR* out) { return giveBranding(out, "AuthorUser", appUser); }
STDMETHODIMP TScriptBookBranding::get_AuthorPartnerRedirect(BSTR* out) {
  // The book keeps this value under a property name that differs from the script's; renaming
  // either side must leave the other alone.
  return giveBranding(out, "BrandingLogoRedirectUrl", appRedirect);
}
STDMETHODIMP TScriptBookBranding::get_AuthorPartnerImage(BSTR* out) {
  // The application has no image to offer, so the result is empty when the book has none.
  return giveBranding(out, "BrandingLogo", noImage);
}

// The reader values come from the same functions that serve as fallbacks for the book's, so the
// current book has no influence on them.
STDMETHODIMP TScriptAppliBranding::get_ReaderSKU(BSTR* out) { return giveFact(out, appSKU()); }
STDMETHODIMP TScriptAppliBranding::get_ReaderPartner(BSTR* out) { return giveFact(out, appPartner()); }
STDMETHODIMP TScriptAppliBranding::get_ReaderUser(BSTR* out) { return giveFact(out, appUser()); }
