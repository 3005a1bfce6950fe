// CMonikerFile over a local file read into a memory stream.
#include "Platform/Mfc/MonikerFile.h"

#include <cstring>
#include <vector>

// Opening copies a whole local file into a memory stream and closes the file at once, so later
// reads touch only memory. Open first drops whatever was open before, and a failed Open leaves no
// stream behind. Close releases the object's own reference to the stream.
IMPLEMENT_DYNAMIC(CMonikerFile, CFile)

CMonikerFile::~CMonikerFile() { CMonikerFile::Close(); }

BOOL CMonikerFile::Open(LPCSTR path, CFileException* error) {
  Close();
  if (!path || std::strstr(path, "://") || std::strncmp(path, "file:", 5) == 0) {
    if (error) *error = CFileException(CFileException::badPath, -1, path);
    return FALSE;
  }
  if (!CFile::Open(path, modeRead | shareDenyWrite | typeBinary, error)) return FALSE;
  IStream* stream = nullptr;
  // TRUE ties the memory block to the stream, so the last Release frees both.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
    CFile::Abort();
    if (error) *error = CFileException(CFileException::genericException, -1, path);
    return FALSE;
  }
  std::vector<char> chunk(65536);
  bool ok = true;
  try {
    // Read returns 0 at the end of the file: 150000 bytes arrive as 65536, 65536 and 18928.
    for (UINT n; (n = CFile::Read(chunk.data(), UINT(chunk.size()))) > 0;) {
      ULONG written = 0;
      if (FAILED(stream->Write(chunk.data(), n, &written)) || written != n) ok = false;
      if (!ok) break;
    }
  } catch (CFileException* e) {
    if (error) *error = CFileException(e->m_cause, e->m_lOsError, path);
    e->Delete();
    ok = false;
  }
  CFile::Abort();
  if (!ok) {
    stream->Release();
    return FALSE;
  }
  // Writing left the position at the end, where a reader would get nothing.
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  m_lpStream = stream;
  m_strFileName = path;
  return TRUE;
}

void CMonikerFile::Close() {
  if (m_lpStream) m_lpStream->Release();
  m_lpStream = nullptr;
  if (m_hFile != hFileNull) CFile::Abort();
}
