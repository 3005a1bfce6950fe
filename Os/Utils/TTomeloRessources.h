// Catalogues of the installed, acceptable resource packs: the language packs and the look packs.
#pragma once
#include <map>
#include <string>

#include "Os/Utils/TResInfo.h"

// Packs by product name in lower case, in byte order of the names; owns its records.
typedef std::map<std::string, TResInfo*> TResInfoTable;

// A light handle: all catalogues of one kind share one program-wide table, filled from the
// pack files of one folder at the first use.
class TTomeloRessources {
 public:
  explicit TTomeloRessources(CString fileSpecs);
  TTomeloRessources(const TTomeloRessources&) = default;
  TTomeloRessources& operator=(const TTomeloRessources&) = default;

  virtual bool GetInit() = 0;
  virtual void SetInit(bool done) = 0;
  virtual void Init();
  // The kind's table, filled first when it has not been.
  virtual TResInfoTable* _GetTab();
  virtual TResInfoTable* GetTab();
  virtual ~TTomeloRessources() = default;
  // Deletes every pack record; the next use fills the catalogue again.
  virtual void Clear();
  virtual void Reload(CString fileSpecs);
  virtual void AddSeveral(CString fileSpecs);
  // The new pack, or null when the file is not an acceptable pack.
  virtual TResInfo* Add(CString path);
  virtual int GetNb();
  virtual TResInfo* Get(int position);
  virtual TResInfo* Get(CString name);
  virtual CString GetDefaultSpecs();

  // The file extension of packs, without its dot.
  static CString GetPackExtension();

 protected:
  // The pack files of a kind: the program folder, the kind's relative folder, "*.<extension>".
  static CString SpecsInFolder(const CString& relativeFolder, bool present);

  static CString fFilesSpecs;
  static TResInfoTable* fDummy;

 private:
  void TestExtensionAndAdd(const CString& path, const CString& extension);
};

class TLanguagesInfo : public TTomeloRessources {
 public:
  TLanguagesInfo() : TTomeloRessources(CString()) {}
  ~TLanguagesInfo() override = default;

  bool GetInit() override { return fInit; }
  void SetInit(bool done) override { fInit = done; }
  TResInfoTable* GetTab() override { return &fLanguages; }
  CString GetDefaultSpecs() override;

  // The pack of the preferred language; null when there is none.
  TResInfo* GetCurrentLanguage();
  TResInfo* GetNeutralLanguage() { return Get(CString("NEU")); }

 private:
  static TResInfoTable fLanguages;
  static bool fInit;
};

class TLooksInfo : public TTomeloRessources {
 public:
  TLooksInfo() : TTomeloRessources(CString()) {}
  ~TLooksInfo() override = default;

  bool GetInit() override { return fInit; }
  void SetInit(bool done) override { fInit = done; }
  TResInfoTable* GetTab() override { return &fLooks; }
  CString GetDefaultSpecs() override;

  // The pack of the preferred look; null when there is none.
  TResInfo* GetCurrentLook();

 private:
  static TResInfoTable fLooks;
  static bool fInit;
};
