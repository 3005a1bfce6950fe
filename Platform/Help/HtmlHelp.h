// HtmlHelp: compiled help files (CHM) read with chmlib and their pages shown in a window of the program's browser.
#pragma once
#include <string>
#include <vector>

#include "Platform/Win32/WinTypes.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_TP_HELP_WM_HELP 0x0011
#define HH_CLOSE_ALL 0x0012

// command HH_DISPLAY_TOPIC with `file` "<help file>::/<page>[>window type]" shows the page (the file named alone, its
// default topic); HH_CLOSE_ALL
// closes every help window. The answer is the help window, or null when the file or page is missing (or,
// without a display, always: the call is only recorded).
// HH_TP_HELP_WM_HELP: `caller` is the control that asked for help, `data` a table of DWORD pairs (control
// id, help id) ended by (0, 0), `file` "<help file>::/<text file>": the text of the control's help id, read
// from the entries ".topic <number>" of the text file, shown in a pop-up beside the control (recorded, and
// shown only with a display). The answer is the pop-up, or null.
HWND HtmlHelp(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);
#define HtmlHelpA HtmlHelp

struct chmFile;  // chmlib's open file

namespace tomelo::help {

struct HelpCall {
  HWND caller = nullptr;
  std::string file;
  UINT command = 0;
  DWORD_PTR data = 0;
};
// Every HtmlHelp call of the process, oldest first.
std::vector<HelpCall> RecordedHelpCalls();
void ClearRecordedHelpCalls();

// Every pop-up text asked for with HH_TP_HELP_WM_HELP, oldest first: the help id found for the control (0
// when the table has none) and its text (empty when the file or the topic is missing).
struct PopupCall {
  HWND caller = nullptr;
  DWORD helpId = 0;
  std::string text;
};
std::vector<PopupCall> RecordedPopups();
void ClearRecordedPopups();

// The text of one topic of a pop-up text file: the lines after ".topic <id>" (decimal or 0x hex) up to the
// next ".topic", without trailing blank lines; false when there is no such topic.
bool FindPopupTopic(const std::string& topics, DWORD id, std::string& text);
// The pop-up window showing the text beside the point (screen coordinates); it goes at the next click or key.
HWND ShowPopupText(const std::string& text, POINT at);
// HtmlHelp's HH_TP_HELP_WM_HELP.
HWND ShowControlPopupHelp(HWND caller, LPCSTR file, const DWORD* table);

// The parts of "<file>::/<page>>window".
struct HelpTopic {
  std::string file;
  std::string page;    // without its leading "/"
  std::string window;  // the window type, or empty
};
HelpTopic SplitTopic(const std::string& text);

// A compiled help file opened for reading: its objects by their path inside it ("/index.htm").
class ChmFile {
 public:
  explicit ChmFile(const std::string& path);
  ~ChmFile();
  ChmFile(const ChmFile&) = delete;
  ChmFile& operator=(const ChmFile&) = delete;
  bool isOpen() const { return handle_ != nullptr; }
  // The object's bytes; false when the file has no such object.
  bool read(const std::string& object, std::string& out) const;
  // The paths of every object the file holds, in the file's order.
  std::vector<std::string> objects() const;
  // The page the file opens on when no page is named (its default topic), "index.htm" when it names none.
  std::string defaultTopic() const;

 private:
  ::chmFile* handle_ = nullptr;
};

// The URL of a page of a help file for the browser ("its:<file>::/<page>"), served by the "its:" protocol.
std::string TopicUrl(const std::string& file, const std::string& page);
// Registers the "its:" protocol in the process's URL namespace (done by the first HtmlHelp call).
void RegisterHelpProtocol();

// The help window of a window type (one per type, made on first use) navigated to the URL, shown.
HWND ShowHelpWindow(const std::string& url, const std::string& windowType);
void CloseHelpWindows();

}  // namespace tomelo::help
