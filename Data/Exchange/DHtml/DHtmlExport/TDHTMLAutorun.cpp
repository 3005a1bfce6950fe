// TDHTMLExportManager: the self-extracting program: the builder's project filled in order, and the reader programs' parameter files.
#include <filesystem>
#include <string>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPath.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Package/AutorunBuilder.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Resources.h"

namespace {

using tomelo::package::autorunBuilder;

// Copies one resource into a newly created binary file. A null found handle, a resource that
// cannot be loaded or locked, and a file error all come back as false, so callers pass the result
// of FindResource on unchecked. After a file error a partly written file may remain.
bool writeResource(HINSTANCE module, HRSRC found, const CString& path) {
  HGLOBAL data = found ? LoadResource(module, found) : nullptr;
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes) return false;
  const DWORD size = SizeofResource(module, found);
  bool written = true;
  try {
    CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    // The bytes go out in blocks of at most 4096: a size of 10000 is written as 4096, 4096 and
    // 1808. A size of zero skips the loop, leaves an empty file and still counts as written.
    for (DWORD done = 0; done < size; done += 4096) file.Write(bytes + done, size - done < 4096 ? size - done : 4096);
    file.Close();
  } catch (CFileException* error) {
    // MFC throws this exception by pointer, so the handler has to delete it or it leaks.
    error->Delete();
    written = false;
  }
  FreeResource(data);
  return written;
}

CString workFile(const CString& folder, const char* extension) {
  CString path;
  TPath::CreateRandomFilePath(folder, extension, path);
  return path;
}

// The starred values: the reader programs' command lines end an unquoted value at "-" or "/".
CString starred(const CString& value) {
  // Both replacements swap one character for one space, so the length stays the same: "Sci-Fi 1/2"
  // becomes "Sci Fi 1 2".
  CString text(value);
  text.Replace('-', ' ');
  text.Replace('/', ' ');
  return text;
}

// A value's control characters become spaces: a line break would add a line to the file.
CString oneLine(const CString& value) {
  CString text(value);
  // The cast matters because char may be signed: a UTF-8 byte of 0x80 or more would then be
  // negative, test as below 0x20 and be blanked. A CR LF pair inside a value becomes two spaces.
  for (int i = 0; i < text.GetLength(); ++i)
    if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) text.SetAt(i, ' ');
  return text;
}

// "[parameters]" and one "key=value" line per pair, each ended by CR LF; a file error leaves it incomplete.
void writeParameters(const CString& path, std::initializer_list<std::pair<const char*, CString>> values) {
  try {
    CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    CString text = "[parameters]\r\n";
    // The keys bring their own "=" and are literals at the call sites, so only the values pass
    // through oneLine.
    for (const auto& [key, value] : values) text += CString(key) + oneLine(value) + "\r\n";
    file.Write(static_cast<LPCSTR>(text), UINT(text.GetLength()));
    file.Close();
  } catch (CFileException* error) {
    error->Delete();
  }
}

CString guidText(const GUID& guid) {
  // The registry form of a GUID has 38 characters with its braces, 39 with the terminator, so 40
  // is enough.
  OLECHAR text[40];
  StringFromGUID2(guid, text, 40);
  return CString(tomelo::com::toUtf8(text).c_str());
}

// Joins the two numbers and a text field with commas, so exitSpec(0, 2) begins with "0,2,".
CString exitSpec(int first, int second) {
  CString text;
  text.FormatMessage("%1!d!,%2!d!,%3", first, second, "");
  return text;
}

}  // namespace

bool TDHTMLExportManager::extractResourceToFile(unsigned id, LPCSTR type, const CString& path) {
  HINSTANCE module = TLFindResourceHandle(MAKEINTRESOURCE(id), type);
  return module && writeResource(module, FindResource(module, MAKEINTRESOURCE(id), type), path);
}

// Takes the resource from a module file that need not be loaded already. It is opened as data, so
// none of its code runs, and it is freed only after writeResource returns, because the locked
// bytes lie inside its mapping.
bool TDHTMLExportManager::extractModuleResource(const CString& path, const CString& name, long type,
                                                const CString& file) {
  HMODULE module = LoadLibraryEx(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return false;
  const bool written = writeResource(module, FindResource(module, name, MAKEINTRESOURCE(type)), file);
  FreeLibrary(module);
  return written;
}

// Gives an empty text when the key or the value is missing, when the value is not of type REG_SZ,
// and when it is longer than the buffer.
CString TDHTMLExportManager::getAuthorUserId() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tomelo\\UserData", 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char buffer[512] = {};
  // One byte is held back from the registry call. A stored string may lack its terminator, and the
  // zeroed last byte then ends it.
  DWORD size = sizeof buffer - 1, type = 0;
  const bool read = RegQueryValueEx(key, "UserID", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_SZ;
  RegCloseKey(key);
  return read ? CString(buffer) : CString();
}

void TDHTMLExportManager::reportAutorunError(int code) {
  TL_TRACE(TErr::D_BOX, TErr::G_FAT, IDM_AUTORUN_ERROR);
  TL_TRACE(TErr::D_LOG, TErr::G_FAT, TErr::NO_ID, "Active Delivery Error : %1!d!", code);
}

// Extracts the builder's inputs to work files, fills the project field by field and builds it.
// Each builder call runs only while result is 0, so the first failing code skips the later calls
// and reaches reportAutorunError unchanged. The work files are left in the work folder for the
// caller to deal with.
bool TDHTMLExportManager::buildAutorunPackage(const TDHTMLAutorunInfo& info) {
  const auto& builder = autorunBuilder();
  const CString work = getWorkFolder();
  {
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing, and the build goes on either
    // way.
    std::filesystem::create_directories(std::filesystem::path(std::string(info.target)).parent_path(), ignored);
  }
  // A template and its data file belong together: two resource ids, and the paths they are
  // extracted to. The loop below fills in the paths before addTemplate needs them.
  struct Pair {
    unsigned templ, data;
    CString templPath, dataPath;
  } pairs[3] = {{IDR_AUTORUN_TEMPLATE_A, IDR_AUTORUN_DATA_A, {}, {}},
                {IDR_AUTORUN_TEMPLATE_B, IDR_AUTORUN_DATA_B, {}, {}},
                {IDR_AUTORUN_STUB, IDR_AUTORUN_STUB_DATA, {}, {}}};
  for (Pair& pair : pairs) {
    pair.templPath = workFile(work, ".adt");
    extractResourceToFile(pair.templ, "ACTIVE_DELIVERY_DATA", pair.templPath);
    pair.dataPath = workFile(work, ".add");
    extractResourceToFile(pair.data, "ACTIVE_DELIVERY_DATA", pair.dataPath);
  }
  const CString project = workFile(work, ".adx");
  const CString bookId = guidText(getBookId());
  // The name loses its "-" and "/" before it is put between the quotes: a book called Sci-Fi gives
  // <exe>/"Sci Fi".
  const CString exe = "<exe>/\"" + starred(info.bookName) + "\"";

  int result = builder.createProject(project);
  for (const Pair& pair : pairs)
    if (result == 0) result = builder.addTemplate(pair.templPath, project, pair.dataPath);
  if (result == 0) result = builder.setText(project, 100, info.archive);
  if (result == 0) result = builder.setText(project, 101, info.target);
  // The buffer is one longer than the size passed and starts zeroed, so the path is terminated
  // even if it is cut off. If the call yields nothing, field 103 stays unset and result stays 0,
  // so the build continues.
  char module[261] = {};
  if (result == 0 && GetModuleFileName(nullptr, module, 260) > 0)
    result = builder.setText(project, 103, CString(module) + ";2");
  if (result == 0) result = builder.setText(project, 203, exe);

  const CString consent = workFile(work, ".exe");
  // The first program uses number 500 and texts 8000 to 8300: its path, parameter file, command
  // and exit specs. The second repeats the pattern with number 501 and texts 8500 to 8800.
  if (result == 0) {
    extractResourceToFile(IDR_READER_CONSENT, "EXE_DATA", consent);
    result = builder.setNumber(project, 500, 1);
  }
  if (result == 0) result = builder.setText(project, 8000, "1;" + consent);
  const CString consentParameters = workFile(work, ".ini");
  if (result == 0) {
    // bookId was fetched once above, so this file and the finish program's file carry the same id.
    writeParameters(consentParameters, {{"autorunbookid=", bookId},
                                        {"authoruserid=", getAuthorUserId()},
                                        {"authortomelosku=", TAppInfo().GetAuthorSKU()},
                                        {"authorpartnerid=", TAppInfo().GetAuthorPartner()}});
    result = builder.setText(project, 8100, "1;" + consentParameters);
  }
  if (result == 0)
    result = builder.setText(project, 8200, "1;" + tlshare::exchangeText(IDS_AUTORUN_CONSENT_COMMAND, starred("<ADRTP>")));
  if (result == 0) result = builder.setText(project, 8300, exitSpec(0, 2) + ";" + exitSpec(1, 1));

  const CString finish = workFile(work, ".exe");
  if (result == 0) {
    extractResourceToFile(IDR_BOOK_FINISH, "EXE_DATA", finish);
    result = builder.setNumber(project, 501, 1);
  }
  if (result == 0) result = builder.setText(project, 8500, "1;" + finish);
  const CString finishParameters = workFile(work, ".ini");
  if (result == 0) {
    // Folder and file name are starred separately and joined afterwards. Starring the joined path
    // would turn the "/" between them into a space too.
    writeParameters(finishParameters,
                    {{"desktopshortcutname=", starred(info.bookName)},
                     {"targetfilepath=", starred(info.startPage)},
                     {"shortcuticonpath=", starred(info.webBookFolder) + "/" + starred(info.iconName)},
                     {"readerJSpath=", starred(info.webBookFolder) + "/" + starred(info.readerVariablesName)},
                     {"autorunbookid=", bookId},
                     {"openshortcutname=", starred(tlshare::exchangeText(IDS_AUTORUN_OPEN_SHORTCUT))}});
    result = builder.setText(project, 8600, "1;" + finishParameters);
  }
  if (result == 0)
    result = builder.setText(project, 8700, "1;" + tlshare::exchangeText(IDS_AUTORUN_FINISH_COMMAND, starred("<ADRTP>"),
                                                                          starred("<Custom>")));
  if (result == 0) result = builder.setText(project, 8800, exitSpec(0, 2));
  if (result == 0) result = builder.setNumber(project, 502, 0);
  if (result == 0) result = builder.build(project, 0);
  if (result == 0) return true;
  reportAutorunError(result);
  return false;
}
