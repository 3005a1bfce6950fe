// The share object: imports of book archives with their progress window, and the export that only counts.
#include "Data/Script/TScriptShare.h"

#include <memory>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TImportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TObjectModel.h"
#include "Data/Script/ScriptLib.h"
#include "Data/Script/TScriptObjectSupport.h"
#include "Os/UserInterface/CProgressPane.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPath.h"
#include "Platform/Mfc/ModuleState.h"
#include "Resources/ResourceIds.h"

namespace {

// Imports book archives into script-supplied books and shows the progress of a whole series in one
// window. A script sets progressCount first, which opens the window and divides the bar into one
// phase per operation. Each Import then moves to the next phase, finds the book's model and runs
// an import manager on the archive, whose callbacks reach ProgressHandler. There the position
// within the announced range becomes a fraction of the current phase, and the bar is redrawn from
// the overall percentage. Export shares the checks and the counting, then answers E_NOTIMPL.
TScriptShare::ImportManagerFactory gFactory = nullptr;

// What the request carries as its user data.
struct ShareHolder {
  TScriptShare* share;
};

TImportManager* createManager(const CString& path) {
  return gFactory ? gFactory(path) : TImportManager::createImportManager(path);
}

// The model of a script book object, held, for a file named by a text; E_INVALIDARG when the object is
// none or the file no text, E_FAIL when the object holds no book.
HRESULT bookModelOf(IDispatch* book, const VARIANT& file, TModelPtr<TObjectModel>& model) {
  if (!book || file.vt != VT_BSTR) return E_INVALIDARG;
  // Asked for only to prove that the object is a script book; the model comes through the other
  // interface.
  CComPtr<IUnknown> isBook;
  CComPtr<IScriptModelAccess> access;
  if (FAILED(book->QueryInterface(IID_IScriptBook, reinterpret_cast<void**>(&isBook))) || !isBook ||
      FAILED(book->QueryInterface(__uuidof(IScriptModelAccess), reinterpret_cast<void**>(&access))) || !access)
    return E_INVALIDARG;
  LONG_PTR raw = 0;
  if (access->GetModel(&raw) != S_OK || !raw) return E_FAIL;
  // Takes over the reference from GetModel, which the smart pointer releases when the caller is
  // done.
  model.Attach(reinterpret_cast<TObjectModel*>(raw));
  return S_OK;
}

void deleteEntries(TPtrArray& entries) {
  // The array holds plain pointers, so RemoveAll alone would leak the entries. Pointers taken from
  // it earlier are dead after this call.
  for (int i = 0; i < entries.GetSize(); ++i) delete static_cast<TImportWizardData*>(entries.getAt(i));
  entries.RemoveAll();
}

}  // namespace

const tomelo::com::DispatchTable<IScriptShare>& scriptShareTable() {
  using namespace tomelo::com;
  static const DispatchTable<IScriptShare> table{
      property(u"progressCount", 0x1, &IScriptShare::get_progressCount, &IScriptShare::put_progressCount),
      getter(u"progressCurrent", 0x2, &IScriptShare::get_progressCurrent),
      method(u"Import", 0xa, &IScriptShare::Import),
      method(u"Export", 0xb, &IScriptShare::Export),
  };
  return table;
}

// The factory is shared by all share objects, not set for one of them.
void TScriptShare::SetImportManagerFactory(ImportManagerFactory factory) { gFactory = factory; }

HRESULT TScriptShare::Make(IDispatch** out) { return tlscript::giveNewScriptObject<TScriptShare, IScriptShare>(out); }

TScriptShare::~TScriptShare() {
  // Switches to the application's module state until the end of the scope, so it has to come
  // before any window work.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  destroyProgress();
}

void TScriptShare::destroyProgress() {
  if (m_pane) {
    // The window goes before its C++ object. Both pointers end up null, so the call can be
    // repeated, as a new count and then the destructor do.
    m_pane->DestroyWindow();
    delete m_pane;
    m_pane = nullptr;
  }
  delete m_progress;
  m_progress = nullptr;
}

STDMETHODIMP TScriptShare::get_progressCount(LONG* out) {
  if (!out) return E_INVALIDARG;
  *out = m_count;
  return S_OK;
}

STDMETHODIMP TScriptShare::get_progressCurrent(LONG* out) {
  if (!out) return E_INVALIDARG;
  *out = m_current;
  return S_OK;
}

STDMETHODIMP TScriptShare::put_progressCount(LONG count) {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  // Setting a count starts a new series, even with the same number: the current operation returns
  // to 0 and the old window is closed.
  m_count = count;
  m_current = 0;
  destroyProgress();
  m_lastShown = 0;
  m_low = 0;
  m_high = 100;
  m_step = 1;
  m_position = 0;
  // No operation announced: nothing to show, and no phases to share the bar among.
  if (count < 1) return S_OK;
  m_pane = new CProgressPane;
  m_pane->Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), CWnd::GetDesktopWindow(), 1);
  m_pane->SetTitle("");
  m_pane->SetCancel(nullptr);
  m_pane->ChangeAnimation(1);
  m_pane->SetUpper(100);
  m_progress = new TProgressHelper;
  m_progress->setPhaseCount(count);
  // Phases are numbered from 1, like m_current after Import has raised it. The share is an integer
  // division: a count of 4 gives 25 each, a count of 3 gives 33 each and 99 in total.
  for (int phase = 1; phase <= count; ++phase) m_progress->setTotalPercentageForPhase(phase, float(100 / count));
  return S_OK;
}

void TScriptShare::refreshBar() {
  if (!m_pane || !m_progress) return;
  // Cut to whole percent, so that a move from 33.2 to 33.9 does not touch the window.
  const int shown = int(m_progress->getCurrentGlobalPercentage());
  if (shown == m_lastShown) return;
  m_pane->SetPosition(short(shown));
  m_lastShown = shown;
}

void TScriptShare::setPhaseFraction(float fraction) {
  // m_current is the phase number, so it must be raised before the first call for an operation.
  if (m_progress) m_progress->setCurrentPercentageForPhase(m_current, fraction);
  refreshBar();
}

int TScriptShare::ProgressHandler(int kind, int value, int second, const char* text, int, void* userData) {
  // Kinds outside 0 to 10 are answered with 0; the known ones get 1 even when there is no share
  // object to update.
  if (kind < 0 || kind > 10) return 0;
  TScriptShare* share = userData ? static_cast<ShareHolder*>(userData)->share : nullptr;
  if (!share) return 1;
  switch (kind) {
    case 1:
      if (share->m_pane) share->m_pane->SetComment(text);
      return 1;
    case 6:
      // Kinds 6 and 7 only set the range and the step. Kinds 8 to 10 move the position and go on
      // to the bar. With a range of 0 to 200, a step of 10 and a position of 50, one kind 8 gives
      // 60 and a fraction of 0.3.
      share->m_low = short(value);
      share->m_high = short(second);
      return 1;
    case 7:
      share->m_step = short(value);
      return 1;
    case 8:
      share->m_position += share->m_step;
      break;
    case 9:
      share->m_position = float(value);
      break;
    case 10:
      share->m_position += float(value);
      break;
    default:
      return 1;
  }
  // A range of no width has nothing done yet.
  const int width = share->m_high - share->m_low;
  share->setPhaseFraction(width ? (share->m_position - share->m_low) / float(width) : 0.0f);
  return 1;
}

STDMETHODIMP TScriptShare::Import(IDispatch* book, VARIANT file) {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  TModelPtr<TObjectModel> model;
  if (HRESULT hr = bookModelOf(book, file, model); hr != S_OK) return hr;
  // Raised only after the arguments have passed, so a call refused for them uses up no phase. An
  // import that fails later does.
  ++m_current;
  if (m_pane) {
    CString title;
    // With fewer than two operations the title leaves out the "current of total" numbers.
    if (m_count < 2) {
      TLLoadString(IDS_SCRIPT_IMPORT_ONE, title);
    } else {
      CString format;
      TLLoadString(IDS_SCRIPT_IMPORT_OF, format);
      title.FormatMessage(LPCSTR(format), m_current, m_count);
    }
    m_pane->SetTitle(title);
  }
  setPhaseFraction(0);
  const HRESULT hr = importInto(model, tlscript::textOf(file.bstrVal));
  // Done or not, this import's share of the bar is spent.
  setPhaseFraction(1);
  return hr;
}

HRESULT TScriptShare::importInto(TObjectModel* book, const CString& file) {
  CString path = file;
  // A path starting with "/" is taken as it is; any other is joined to the application's path.
  if (path.Left(1) != "/") {
    path = TAppInfo().GetPath();
    if (path.IsEmpty() || !TPath(path).AddPath(file)) return E_FAIL;
  }
  std::unique_ptr<TImportManager> manager(createManager(path));
  if (!manager) return E_FAIL;
  TPtrArray entries;
  // The manager may have added entries before failing, so they are deleted on this way out as
  // well.
  if (!manager->getBooksInfoForWizard(&entries)) {
    deleteEntries(entries);
    return E_FAIL;
  }
  TImportWizardData* marked = nullptr;
  int markedCount = 0;
  // Runs through all entries without stopping at the first selected one, because an archive with
  // two selected books must be refused just like one with none.
  for (int i = 0; i < entries.GetSize(); ++i) {
    auto* entry = static_cast<TImportWizardData*>(entries.getAt(i));
    if (!entry || !entry->selected) continue;
    marked = entry;
    ++markedCount;
  }
  if (markedCount != 1) {
    deleteEntries(entries);
    return E_FAIL;
  }
  // Directs the import into the script's book.
  marked->targetModel = book;
  // Lives on this stack frame, so the callback may use it only while import runs.
  ShareHolder holder{this};
  auto* selection = new TPtrArray;
  auto* imported = new TPtrArray;
  // The selection only borrows the entry; the entries array stays its owner.
  selection->add(marked);
  TImportData request;
  request.callback = &TScriptShare::ProgressHandler;
  request.userData = &holder;
  request.selection = selection;
  request.importedObjects = imported;
  bool done = false;
  try {
    // Opened inside the try block, so that an exception from the import or the commit is caught
    // below and becomes E_FAIL.
    tldata::UpdateTransaction level;
    done = manager->import(&request);
    level.commit();
  } catch (...) {
    // Nothing may leave a member of a scripting interface; a failed commit is a failed import.
    done = false;
  }
  // The imported books are the caller's references; the share object does not look at them.
  for (int i = 0; i < imported->GetSize(); ++i)
    if (auto* object = static_cast<TObjectModel*>(imported->getAt(i))) object->release();
  imported->RemoveAll();
  // Emptied, not deleted element by element, since the marked entry is freed with the entries
  // below.
  selection->RemoveAll();
  delete imported;
  delete selection;
  deleteEntries(entries);
  return done ? S_OK : E_FAIL;
}

STDMETHODIMP TScriptShare::Export(IDispatch* book, VARIANT file) {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  TModelPtr<TObjectModel> model;
  if (HRESULT hr = bookModelOf(book, file, model); hr != S_OK) return hr;
  ++m_current;
  // The bar shows the number of operations here, not a percentage. With a count of 3 the first two
  // calls set 1 and 2, and the third leaves the bar alone.
  if (m_pane && m_current < m_count) {
    m_pane->SetStep("");
    m_pane->SetPosition(short(m_current));
  }
  // A script gets this error even for valid arguments, with progressCurrent already raised.
  return E_NOTIMPL;
}
