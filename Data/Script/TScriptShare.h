// The share object of engine scripts: book archives imported into given books, one after another, under one
// progress window whose bar adds each import's share of the announced count.
#pragma once

#include "Data/Script/EnvironmentLib.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Mfc/CString.h"

class CProgressPane;
class TImportManager;
class TObjectModel;
class TProgressHelper;

const tomelo::com::DispatchTable<IScriptShare>& scriptShareTable();

class TScriptShare : public CComObjectRoot,
                     public tomelo::com::DispatchImpl<TScriptShare, IScriptShare, scriptShareTable> {
 public:
  BEGIN_COM_MAP(TScriptShare)
    COM_INTERFACE_ENTRY2(IDispatch, IScriptShare)
    COM_INTERFACE_ENTRY(IScriptShare)
  END_COM_MAP()

  TScriptShare() = default;
  ~TScriptShare();
  TScriptShare(const TScriptShare&) = delete;
  TScriptShare& operator=(const TScriptShare&) = delete;

  // A new object, one reference for the caller.
  static HRESULT Make(IDispatch** out);

  STDMETHODIMP get_progressCount(LONG* out) override;
  STDMETHODIMP put_progressCount(LONG count) override;
  STDMETHODIMP get_progressCurrent(LONG* out) override;
  STDMETHODIMP Import(IDispatch* book, VARIANT file) override;
  STDMETHODIMP Export(IDispatch* book, VARIANT file) override;

  // The import's progress callback; userData is the request's holder of this object. 1 for the kinds 0 to
  // 10, 0 for any other.
  static int ProgressHandler(int kind, int value, int second, const char* text, int fifth, void* userData);

  // Where the importer of an archive comes from (tests put one of theirs); null restores the exchange
  // library's own.
  using ImportManagerFactory = TImportManager* (*)(CString path);
  static void SetImportManagerFactory(ImportManagerFactory factory);

 private:
  void destroyProgress();
  void refreshBar();
  void setPhaseFraction(float fraction);
  // Steps after the count: the path, the importer, the marked book and the import in one transaction.
  HRESULT importInto(TObjectModel* book, const CString& file);

  int m_count = 0;
  int m_current = 0;
  CProgressPane* m_pane = nullptr;
  TProgressHelper* m_progress = nullptr;
  int m_lastShown = 0;
  short m_low = 0;
  short m_high = 100;
  short m_step = 1;
  float m_position = 0;
};
