// The visitor's stream over the output file of a save.
#include "Dom/TDomFileStream.h"

#include "Platform/Mfc/CFile.h"

// Lets COM code read and write an MFC file it does not own, passing calls straight to the file and
// turning its exceptions into E_FAIL. The object starts with one reference, held by its creator,
// and deletes itself when the last is released. Byte counts are cleared before anything can fail.
STDMETHODIMP TDomFileStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_ISequentialStream) return E_NOINTERFACE;
  *ppv = static_cast<ISequentialStream*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TDomFileStream::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) TDomFileStream::Release() {
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP TDomFileStream::Read(void* pv, ULONG cb, ULONG* read) {
  if (read) *read = 0;
  if (!m_file || (cb && !pv)) return E_FAIL;
  try {
    UINT n = m_file->Read(pv, cb);
    if (read) *read = n;
    return S_OK;
  } catch (CException* e) {
    e->Delete();
    return E_FAIL;
  }
}

STDMETHODIMP TDomFileStream::Write(const void* pv, ULONG cb, ULONG* written) {
  if (written) *written = 0;
  // A null buffer is accepted for zero bytes; a detached stream fails even then.
  if (!m_file || (cb && !pv)) return E_FAIL;
  try {
    m_file->Write(pv, cb);
    if (written) *written = cb;
    return S_OK;
  } catch (CException* e) {
    e->Delete();
    return E_FAIL;
  }
}
