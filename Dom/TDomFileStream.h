// The stream a save's frame visitor writes into: the output file, for the length of one visitor call.
#pragma once

#include "Platform/Com/Storage.h"

class CFile;

class TDomFileStream final : public ISequentialStream {
 public:
  explicit TDomFileStream(CFile* file) : m_file(file) {}
  TDomFileStream(const TDomFileStream&) = delete;
  TDomFileStream& operator=(const TDomFileStream&) = delete;

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  // Through the file (its text-mode translation applies); a failure of the file reports 0 bytes and E_FAIL.
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* read) override;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* written) override;

  // Ends the stream's use of the file when the visitor call returns: a visitor that kept a reference finds
  // a stream that fails from then on, never a file that is gone.
  void Detach() { m_file = nullptr; }

 private:
  ~TDomFileStream() = default;
  CFile* m_file;
  ULONG m_refs = 1;
};
