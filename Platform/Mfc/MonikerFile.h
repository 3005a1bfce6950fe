// CMonikerFile: a file opened by its name and read through a stream; local paths only.
#pragma once
#include "Platform/Com/Storage.h"
#include "Platform/Mfc/CFile.h"

// A "file:" URL or any other moniker name fails with badPath: no protocol is run here.
class CMonikerFile : public CFile {
  DECLARE_DYNAMIC(CMonikerFile)
 public:
  CMonikerFile() = default;
  ~CMonikerFile() override;

  // The whole file becomes the stream, positioned at its start. FALSE with the cause in
  // error when the file cannot be opened or read.
  virtual BOOL Open(LPCSTR path, CFileException* error = nullptr);
  void Close() override;
  // The file's stream, owned by the file (no reference is added); null when closed.
  IStream* GetStream() const { return m_lpStream; }

 private:
  using CFile::Open;
  IStream* m_lpStream = nullptr;
};
