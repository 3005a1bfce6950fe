// The view window: a window class of the window core that shows a page, scrolls it and passes clicks to its host.
#pragma once
#include <string>
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/View/HtmlLayout.h"

struct IWebBrowser2;

namespace tomelo::html {

class Document;

// Class of the windows that browser objects and pagelets host a page in.
inline constexpr const char* kHtmlViewClassName = "TomeloHtmlView";

// Registers the class once per process (later calls answer the same atom).
ATOM registerHtmlViewClass();
// A child view window; null when the window core refuses it.
HWND createHtmlView(HWND parent, int x, int y, int width, int height, UINT id);
// The page a view window shows; null for any other window.
HtmlLayout* htmlViewLayout(HWND view);
// Who hears the page's clicks, links, picture requests and title; null for nobody. The view
// itself repaints what the page invalidates, then tells the host too.
void setHtmlViewHost(HWND view, LayoutHost* host);

// The host was offered this key message before it was dispatched and declined it: the view does not
// offer it again when it arrives.
void declineHtmlViewKey(const MSG& msg);

// Shows a live document in a view window, following its changes and answering its geometry
// (the document's LayoutProvider) until another document or null is shown or the window goes.
void setHtmlViewDocument(HWND view, Document* document);

// Shows what a browser object of this component shows: its top document now and after every navigation.
// Links the user follows go through NavigateFromUser; the browser's host sees right clicks
// (ShowContextMenu, S_OK: no other menu) and keys (TranslateAccelerator, S_OK: not the page's) first;
// the browser's print command prints the page shown here. Null, or another document, lets go of it.
void setHtmlViewBrowser(HWND view, IWebBrowser2* browser);
// The browser object a view shows (not counted), or null.
IWebBrowser2* htmlViewBrowser(HWND view);

// Paints `area` (device units of the DC) of a page onto any DC of the drawing layer: a window's,
// a memory bitmap's or a printer's. The page's pixels are the DC's device units.
void paintHtml(HDC dc, HtmlLayout& page, const RECT& area);

// What a printed page shows in its boxes from elsewhere (the documents of its frames). begin comes once the
// page is laid out for the sheet, paint on each sheet after the page (`cr` in the page's document
// coordinates), end before the page gets its view's size back.
class PrintInsets {
 public:
  virtual void begin() = 0;
  virtual void paint(cairo_t* cr) = 0;
  virtual void end() = 0;

 protected:
  ~PrintInsets() = default;
};

// Prints a page onto a printing DC, in a document the caller started (StartDoc) and ends: the page
// is laid out at the printable width of the sheet (CSS pixels, 96 to the inch) and cut at its
// printable height, one StartPage/EndPage per sheet; then it gets its view's size back. Answers
// the sheets printed; 0 when the DC is no printing DC or a sheet would not start.
int printHtml(HDC printer, HtmlLayout& page, PrintInsets* insets = nullptr);

// The sheet's layout of every print, read from the browser's page setup key (kPageSetupKey) at each print:
// margins in inches, header and footer in them, each in three sections split at "&b" (left, centred, right).
struct SheetSetup {
  std::string header, footer;
  double top = 0.75, bottom = 0.75, left = 0.75, right = 0.75;
};
SheetSetup readSheetSetup();
// A header or footer section's codes: "&&" one "&", "&d" short date, "&D" long date, "&T" 24-hour time, "&p"
// the sheet, "&P" the sheet count; any other pair stays as it is.
std::string expandSheetCodes(const std::string& text, int sheet, int sheets, const SYSTEMTIME& now);
void splitSheetSections(const std::string& text, std::string sections[3]);

// There is no spooler: pages are printed into PDF files. With prompt the user picks the file (the
// save dialog; a run without a user declines: OLECMDERR_E_CANCELED); without it the page goes into a
// new file named after its title in the documents folder. S_OK when every sheet was printed.
HRESULT printShownPage(HWND owner, HtmlLayout& page, bool prompt, PrintInsets* insets = nullptr);

}  // namespace tomelo::html
