// Fuzz target: an archive of the class library loaded as values, texts, objects and each kind of collection.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Mfc/CArchive.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Collections.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Reads the archive as the first byte chooses, so that every reader gets inputs of its own.
void load(CArchive& ar, uint8_t choice) {
  switch (choice % 12) {
    case 0: {
      CString a, b;
      DWORD d;
      ar >> a >> d >> b;
      break;
    }
    case 1: CByteArray().Serialize(ar); break;
    case 2: CWordArray().Serialize(ar); break;
    case 3: CDWordArray().Serialize(ar); break;
    case 4: CStringArray().Serialize(ar); break;
    case 5: {
      CObArray objects;
      objects.Serialize(ar);
      for (int i = 0; i < objects.GetSize(); ++i) delete objects[i];
      break;
    }
    case 6: CStringList().Serialize(ar); break;
    case 7: {
      CObList objects;
      objects.Serialize(ar);
      while (!objects.IsEmpty()) delete objects.RemoveHead();
      break;
    }
    case 8: CMapStringToString().Serialize(ar); break;
    case 9: {
      CMapWordToOb objects;
      objects.Serialize(ar);
      break;
    }
    case 10: {
      CObject* object = ar.ReadObject(nullptr);
      delete object;
      break;
    }
    default: {
      UINT schema = 0;
      ar.ReadClass(nullptr, &schema);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/fuzz-" + std::to_string(getpid()) + ".arc";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  CFile file(path.c_str(), CFile::modeRead);
  CArchive ar(&file, CArchive::load);
  try {
    load(ar, data[0]);
  } catch (CException* e) {
    e->Delete();
  }
  return 0;
}
