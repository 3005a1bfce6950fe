// The picture engine: the kit's HTML export of a picture, of which only the one graphic file is kept.
#pragma once
#include "Net/MimeFilter/TExportEngine.h"

class TImageExportEngine : public TExportEngine {
 public:
  TImageExportEngine();
  int exportFile(const CString& source, const CString& destination, const CString& url) override;
  CString getExportedMime() override { return "image/gif"; }
  ~TImageExportEngine() override = default;

  static KITERR exportCallback(KITHANDLE exportHandle, uintptr_t engineNumber, uint32_t command, void* record);

 private:
  CString m_destination;
};
