// What the Web-book tests share: the exchange session with the look and language packs current, the cache server and progress records.
#pragma once
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLResourceTable.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelNames.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Com/ComApi.h"
#include "tests/Data/Exchange/ExchangeSession.h"

namespace tlshare::test {

inline void writeText(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Report {
  int kind;
  int value;
  std::string text;
};

inline int recordReport(int kind, int value, int, const char* text, int, void* data) {
  static_cast<std::vector<Report>*>(data)->push_back({kind, value, text ? text : ""});
  return 0;
}

inline std::vector<std::string> tempEntries() {
  std::vector<std::string> names;
  for (auto& item : std::filesystem::directory_iterator(std::string(TSystemInfo::GetTempPathA())))
    names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The members of an archive, as unzip lists them.
inline std::vector<std::string> members(const std::string& archive) {
  const std::string listing = tomelo::test::makeTempDir("listing") + "/members";
  std::system(("unzip -Z1 '" + archive + "' > '" + listing + "' 2>/dev/null").c_str());
  std::vector<std::string> names;
  std::stringstream lines(readAll(listing));
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  std::sort(names.begin(), names.end());
  return names;
}

// The members but the branding pictures, which have random names and come only when a branding module is
// registered.
inline std::vector<std::string> fixedMembers(const std::string& archive) {
  std::vector<std::string> names = members(archive);
  std::erase_if(names, [](const std::string& name) {
    return name.size() == 18 && name.rfind("webbook/", 0) == 0 && name.substr(14) == ".gif" && name != "webbook/photo.gif";
  });
  return names;
}

struct ToolRun {
  int status;
  std::string output;
};

// tomelo-export run with the arguments in a home of its own under home (the test's own data folders), its
// output and error output together.
inline ToolRun exportTool(const std::string& home, const std::string& arguments) {
  const std::string out = home + "/output";
  const std::string command = "TOMELO_HOME='" + home + "/tomelo' TMPDIR='" + home + "' TOMELO_HEADLESS=1 '" +
                              tomelo::test::binDir() + "/tomelo-export' " + arguments + " > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(out)};
}

// A folder relative to the test program's, which is also the build's bin seen from the program folder.
inline std::string relativeToTests(const std::string& folder) {
  const std::string exe = std::filesystem::canonical("/proc/self/exe").parent_path();
  return std::filesystem::relative(folder, exe).string();
}

// The English pack and the HiTech look are the current ones, both in the resource chain; the
// cache server is registered in the test's home.
class WebBookSession : public ExchangeSession {
 protected:
  WebBookSession() {
    const std::string bin = tomelo::test::binDir();
    static const bool loaded = [&] {
      for (const char* pack : {"/Languages/English.plr", "/Skins/HiTech.plr"})
        TGlobalResource().AddLibrary(LoadLibraryEx((bin + pack).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
      return true;
    }();
    (void)loaded;
    TPreferences("Interface\\Language").SetString("RelativePath", CString(relativeToTests(bin + "/Languages").c_str()));
    TPreferences("Interface\\Language").SetInt("LangId", 0x0409);
    TPreferences("Interface\\Skin").SetString("RelativePath", CString(relativeToTests(bin + "/Skins").c_str()));
    TPreferences("Interface\\Skin").SetString("Name", CString("HiTech"));
    EXPECT_EQ(tomelo::com::registerServerModule(bin + "/TLCache.so", true), S_OK);
  }

  static TExportData webRequest(TPtrArray* models, int format = 2, TLProgressCallback callback = nullptr,
                                void* userData = nullptr) {
    TExportData request;
    request.models = models;
    request.exportType = 1;
    request.outputFormat = format;
    request.callback = callback;
    request.userData = userData;
    return request;
  }
};

}  // namespace tlshare::test
