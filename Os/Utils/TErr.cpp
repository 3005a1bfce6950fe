// The circular log file and the user-facing side of error reports.
#include "Os/Utils/TErr.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "Platform/Mfc/CFile.h"
#include "Os/Utils/CErrorDlg.h"
#include "Platform/Mfc/MessageBox.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/CRuntime.h"
#include "Platform/Win32/Kernel.h"
#include "Platform/Win32/ShellFolders.h"

namespace {

// Process-wide log state. Reports may come from any thread: the log part of a report runs
// under one mutex so that records never interleave; the dialog is shown outside it.
struct LogState {
  // Guards the file and its position together, as each record is a seek, a write and an update of
  // the position.
  std::mutex mutex;
  CString fullName;
  bool hasName = false;
  bool isToLog = false;
  bool isNewStart = true;
  // Set while an open is still due. A failed open sets it again, so the next report retries.
  bool isToOpen = true;
  // Counted in records, not bytes; the file's size therefore varies with the length of the texts.
  uint32_t maxMessage = 1000;
  uint32_t nbMessage = 0;
  // Where the next record starts. Normally this is the start of the end marker, which that record
  // overwrites.
  uint32_t position = 0;
  CStdioFile file;
  bool fileOpen = false;
};

LogState& logState() {
  static LogState* state = new LogState;  // outlives every static destructor that may still report
  return *state;
}

// Indexed by gravity minus one, as G_INF is 1; the prefixes below are indexed directly by L_TIT to
// L_COR.
const char* const kGravityWords[] = {"<INFO>", "<WARN>", "<FATL>"};
const char* const kLinePrefixes[] = {"TIT:", "DES:", "COR:"};
const char kEndMarker[] = "****** End of Log File\n";

// "Tomelo.log" in the program's per-user data folder.
CString defaultLogPath() {
  std::string folder;
  tomelo::win32::SpecialFolderPath(CSIDL_APPDATA, &folder);
  folder += "/Tomelo";
  // Opening a file does not create its folders, so they are made first.
  tomelo::win32::CreateFolderTree(folder);
  return CString((folder + "/Tomelo.log").c_str());
}

// Formats one text with the report's inserts. An empty result is a valid empty text; a
// text the formatter refuses is logged as it stands, so that a report never fails.
CString formatText(LPCSTR format, tomelo::MessageArgs args) {
  std::string out;
  if (tomelo::FormatMessageText(format, args, false, out)) return CString(out.c_str());
  return CString(format);
}

}  // namespace

TErr::TErr(int flags, int gravity, int id, const CString& header, const CString& message, const CString& title,
           const CString& description, const CString& correction)
    : m_flags(flags), m_gravity(gravity), m_id(id), m_header(header), m_message(message),
      m_details{title, description, correction} {}

void TErr::build(int flags, int gravity, int id, LPCSTR file, int line, tomelo::MessageArgs args) {
  m_flags = flags;
  m_gravity = gravity;
  m_id = id;
  buildStrings(m_header, m_message, m_details, flags, gravity, id, file, line, args);
}

void TErr::traceWith(int flags, int gravity, int id, LPCSTR file, int line, tomelo::MessageArgs args) {
  // Only D_OUT alone stops a report: D_OUT combined with D_LOG gives 3, which passes and is
  // logged.
  if (flags == D_OUT) return;
  // Makes the application's module state current, so that the texts are loaded from its resources
  // even when the call comes from a DLL.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  TErr report(flags, gravity, id, CString(), CString(), CString(), CString(), CString());
  report.build(flags, gravity, id, file, line, args);
  report.output();
}

void TErr::formatMessageWith(CString& out, int id, tomelo::MessageArgs args) {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  CString header, message;
  std::array<CString, 3> details;
  // Only the details are wanted. The null file gives an empty short name, and the header is
  // dropped.
  buildStrings(header, message, details, D_LOG, G_INF, id, nullptr, 0, args);
  out.Empty();
  for (const CString& detail : details)
    if (!detail.IsEmpty()) out += detail + "\n\n";
}

void TErr::buildStrings(CString& header, CString& message, std::array<CString, 3>& details, int flags, int gravity,
                        int id, LPCSTR file, int line, tomelo::MessageArgs args) {
  message.Empty();
  const bool bare = flags == D_OUT;
  header.Format("%s %s %s %16s #%04d", (LPCSTR)getGravityString(gravity), bare ? "" : (LPCSTR)getTimeStamp(),
                bare ? "" : (LPCSTR)getIdString(id), (LPCSTR)getShortFilename(file), line);
  for (CString& detail : details) detail.Empty();
  if (id == NO_ID) {
    if (args.empty()) return;
    const tomelo::MessageArg& format = args.front();
    // A first argument that is not text, or is a null text, leaves the message empty.
    if (format.kind() == tomelo::MessageArg::Kind::Text && format.AsText())
      message = formatText(format.AsText(), args.subspan(1));
    return;
  }
  for (int i = L_TIT; i <= L_COR; ++i) {
    CString text;
    // The three texts have consecutive identifiers: for id 100 the title is 100, the description
    // 101 and the correction 102. A missing or empty one leaves its detail empty, and the log then
    // omits that line.
    if (!text.LoadString(getErrorId(i, id)) || text.IsEmpty()) continue;
    details[i] += formatText(text, args);
  }
}

void TErr::output() {
  if (m_flags & D_LOG) writeToLog();
  if (m_flags & D_BOX) showToUser();
}

void TErr::writeToLog() const {
  LogState& s = logState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Other programs may read the log while it is open, but not write to it.
  UINT mode = CFile::modeWrite | CFile::typeText | CFile::shareDenyWrite;
  if (s.isNewStart) {
    // modeCreate empties an existing file, so the log begins afresh; later opens do not ask for it
    // at first.
    mode |= CFile::modeCreate;
    s.isNewStart = false;
    // The mere presence of TomeloNoLog turns logging off, whatever its value.
    s.isToLog = std::getenv("TomeloNoLog") == nullptr;
    const char* named = std::getenv("TomeloLog");
    s.fullName = named ? CString(named) : defaultLogPath();
    s.hasName = true;
  }
  if (!s.isToLog) return;
  if (s.isToOpen) {
    s.isToOpen = false;
    if (s.file.Open(s.fullName, mode)) {
      // When plain opening fails, the second try creates the file, and writing must then restart
      // at offset 0.
      s.fileOpen = true;
    } else if (s.file.Open(s.fullName, mode | CFile::modeCreate)) {
      s.fileOpen = true;
      s.position = 0;
    } else {
      OutputDebugString("Log File could not be created\n");
      s.isToOpen = true;
    }
  }
  if (!s.fileOpen) return;
  try {
    s.file.Seek(s.position, CFile::begin);
    CString record = m_header + " - " + m_message;
    for (int i = L_TIT; i <= L_COR; ++i)
      if (!m_details[i].IsEmpty()) record += "\n\t" + getLineString(i) + m_details[i];
    record += "\n";
    s.file.WriteString(record);
    // With a limit of 1000, the 1001st record is still written in place. Then the position returns
    // to 0 and the end marker goes to the top of the file, where the next record overwrites it.
    // Older records stay below the marker until they are overwritten in turn.
    if (++s.nbMessage > s.maxMessage) {
      s.position = 0;
      s.nbMessage = 0;
      s.file.Seek(0, CFile::begin);
    } else {
      // Taken before the marker is written, so that the next record replaces the marker instead of
      // following it.
      s.position = static_cast<uint32_t>(s.file.GetPosition());
    }
    s.file.WriteString(kEndMarker);
  } catch (CFileException* e) {
    // MFC throws this exception by pointer, so the handler must delete it. A failed write costs
    // the record but does not disturb the code that reported.
    e->Delete();
    OutputDebugString("Can't write in Log file\n");
  }
  try {
    // Flushing after each record keeps it from waiting in the program's buffer, where a crash
    // would lose it.
    s.file.Flush();
  } catch (CFileException* e) {
    e->Delete();
    OutputDebugString("Can't flush the Log file\n");
  }
}

void TErr::showToUser() const {
  // A report with an identifier shows the error dialog; the box only when the dialog did not end with OK
  // (its template is missing from the packs).
  if (m_id != NO_ID) {
    // No log mutex is held here, so other threads can go on logging while the dialog is open.
    CErrorDlg dialog(m_gravity, m_id, m_details[L_TIT], m_details[L_DES], m_details[L_COR]);
    if (dialog.DoModal() == IDOK) return;
  }
  CString text = m_id == NO_ID ? m_header + "\n" + m_message : m_details[L_DES] + "\n" + m_details[L_COR];
  UINT icon = 0;
  if (m_gravity == G_INF) icon = MB_ICONINFORMATION;
  if (m_gravity == G_WAR) icon = MB_ICONWARNING;
  if (m_gravity == G_FAT) icon = MB_ICONERROR;
  AfxMessageBox(text, MB_OK | icon);
}

CString TErr::getGravityString(int gravity) {
  return gravity >= G_INF && gravity <= G_FAT ? CString(kGravityWords[gravity - 1]) : CString();
}

CString TErr::getTimeStamp() {
  time_t now = time(nullptr);
  struct tm local;
  // Fills a local structure, because threads format their headers before taking the log mutex and
  // must not share one.
  localtime_r(&now, &local);
  char buffer[64];
  size_t n = tomelo::CStrftime(buffer, sizeof buffer, "%d %b %y %X", &local);
  return CString(std::string(buffer, n).c_str());
}

CString TErr::getIdString(int id) {
  if (id == NO_ID) return CString("ID:NO_ID");
  CString text;
  text.Format("ID:%03d", id);
  return text;
}

CString TErr::getLineString(int index) {
  return index >= L_TIT && index <= L_COR ? CString(kLinePrefixes[index]) : CString();
}

CString TErr::getShortFilename(LPCSTR path) {
  if (!path) return CString();
  std::string p(path);
  // Both separators count, so "Os/Utils/TErr.cpp" gives "TErr.cpp"; a path without either is
  // returned whole.
  size_t slash = p.find_last_of("/\\");
  return CString(slash == std::string::npos ? path : p.substr(slash + 1).c_str());
}

LPCSTR TErr::getLogFilename() {
  LogState& s = logState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Null until a name has been set. The pointer leads into the shared text, so it must not be kept
  // across a change of name.
  return s.hasName ? (LPCSTR)s.fullName : nullptr;
}

void TErr::setLogFilename(LPCSTR path) {
  LogState& s = logState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.fullName = path;
  s.hasName = true;
  s.isNewStart = true;
  // The next record goes to the new file, not on into one opened under the old name.
  if (s.fileOpen) {
    try {
      s.file.Close();
    } catch (CFileException* e) {
      e->Delete();
    }
    // Cleared even when closing failed, so that no record is written through the old handle.
    s.fileOpen = false;
  }
  s.isToOpen = true;
  // Offset and count belong to the old file and must restart together, or the first wrap would
  // come too early.
  s.position = 0;
  s.nbMessage = 0;
}

uint32_t TErr::getLogMaxMessage() { return logState().maxMessage; }
void TErr::setLogMaxMessage(uint32_t limit) { logState().maxMessage = limit; }
