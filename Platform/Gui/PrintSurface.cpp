// Printing DCs on Cairo PDF surfaces: documents and pages, and the device capabilities of the A4 page at 300 dots per inch.
#include <cairo-pdf.h>

#include <cstdio>
#include <string>

#include "Platform/Gui/GdiCore.h"
#include "Platform/Win32/LastError.h"

namespace tomelo::gdi {

namespace {

// Makes PDF documents out of what is drawn on a printing DC. StartDoc creates the Cairo surface,
// StartPage lends it to the DC as its drawing target, EndPage takes it back, and EndDoc or
// AbortDoc finishes it; a page call out of this order returns 0. The state is the PrintJob inside
// the DC, reached under the GDI lock. Drawing coordinates are dots of the area inside the page's
// border.
constexpr int kDpi = 300;
// 210 / 25.4 * 300 = 2480.3, and for the height 297 / 25.4 * 300 = 3507.9, both rounded to the
// nearest dot.
constexpr int kPageWidth = 2480;   // 210 mm
constexpr int kPageHeight = 3508;  // 297 mm
constexpr int kOffset = 50;        // unprintable border on each side, in dots

}  // namespace

HDC createPrinterDc(LPCSTR device, LPCSTR output, bool informationOnly) {
  auto* dc = new Dc;
  // printing() accepts DcKind::Printer alone, so an information DC answers questions but cannot
  // start a document.
  dc->kind = informationOnly ? DcKind::Info : DcKind::Printer;
  dc->logPixels = kDpi;
  dc->extent = SIZE{kPageWidth - 2 * kOffset, kPageHeight - 2 * kOffset};
  dc->print = std::make_unique<PrintJob>();
  dc->print->device = device ? device : "";
  dc->print->output = output ? output : "";
  initDcState(*dc);
  retain(dc->s.pen), retain(dc->s.brush), retain(dc->s.font), retain(dc->s.palette);
  return enterDc(dc);
}

int printerCaps(const Dc&, int index) {
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASPRINTER;
    // Whole millimetres, rounded down: 2380 * 254 / 3000 = 201, and for the height 3408 * 254 /
    // 3000 = 288.
    case HORZSIZE: return (kPageWidth - 2 * kOffset) * 254 / (kDpi * 10);
    case VERTSIZE: return (kPageHeight - 2 * kOffset) * 254 / (kDpi * 10);
    case HORZRES: return kPageWidth - 2 * kOffset;
    case VERTRES: return kPageHeight - 2 * kOffset;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: case NUMCOLORS: return -1;
    case ASPECTX: case ASPECTY: return kDpi;
    // The diagonal of 300 by 300 dots: 424.26, cut to 424.
    case ASPECTXY: return 424;
    case LOGPIXELSX: case LOGPIXELSY: return kDpi;
    case COLORRES: return 24;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case PHYSICALWIDTH: return kPageWidth;
    case PHYSICALHEIGHT: return kPageHeight;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: return kOffset;
  }
  return 0;
}

}  // namespace tomelo::gdi

using namespace tomelo::gdi;

namespace {

// Null for an unknown handle and for a DC of another kind, so callers may use dc->print without a
// check of their own.
Dc* printing(HDC hdc) {
  Dc* dc = findDc(hdc);
  return dc && dc->kind == DcKind::Printer && dc->print ? dc : nullptr;
}

}  // namespace

int StartDoc(HDC hdc, const DOCINFO* info) {
  auto lock = lockGdi();
  Dc* dc = printing(hdc);
  // A second StartDoc is refused while a document is open, as it would lose the open surface.
  if (!dc || !info || dc->print->pdf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string file = info->lpszOutput && *info->lpszOutput ? info->lpszOutput : dc->print->output;
  if (file.empty()) {  // there is no spooler: a document needs a file to go to
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Cairo measures PDF pages in points of 1/72 inch: 595.2 by 841.92 here.
  double w = kPageWidth * 72.0 / kDpi, h = kPageHeight * 72.0 / kDpi;
  cairo_surface_t* pdf = cairo_pdf_surface_create(file.c_str(), w, h);
  if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
    // On failure Cairo returns a surface in an error state, not null, and it still has to be
    // destroyed.
    cairo_surface_destroy(pdf);
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (info->lpszDocName) cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, info->lpszDocName);
  dc->print->pdf = pdf;
  dc->print->file = file;
  dc->print->pages = 0;
  return 1;
}

int StartPage(HDC hdc) {
  auto lock = lockGdi();
  Dc* dc = printing(hdc);
  if (!dc || !dc->print->pdf || dc->print->inPage) return 0;
  dc->print->inPage = true;
  // Borrowed without a reference of its own, so whatever ends the page or the document has to
  // clear it again.
  dc->surface = dc->print->pdf;
  dc->origin = POINT{kOffset, kOffset};  // device (0, 0) is the printable area's corner
  return 1;
}

int EndPage(HDC hdc) {
  auto lock = lockGdi();
  Dc* dc = printing(hdc);
  if (!dc || !dc->print->inPage) return 0;
  cairo_surface_show_page(dc->print->pdf);
  dc->print->inPage = false;
  dc->surface = nullptr;
  ++dc->print->pages;
  return 1;
}

int EndDoc(HDC hdc) {
  auto lock = lockGdi();
  Dc* dc = printing(hdc);
  if (!dc || !dc->print->pdf) return 0;
  // A page left open is ended on the caller's behalf. EndPage locks again, so the GDI lock has to
  // be recursive.
  if (dc->print->inPage) EndPage(hdc);
  cairo_surface_finish(dc->print->pdf);
  // Read after finishing, when write errors have shown, and before the surface is released.
  bool ok = cairo_surface_status(dc->print->pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(dc->print->pdf);
  dc->print->pdf = nullptr;
  dc->surface = nullptr;
  // Delivery may wait on another program: other threads draw meanwhile.
  const std::function<bool(bool)> deliver = dc->print->deliver;
  // From here on dc is not touched: another thread may delete it or set another delivery, which is
  // why the callback was copied.
  lock.unlock();
  // Runs for a failed document too, so that it can clean up, but it cannot turn a failure into
  // success.
  if (deliver) ok = deliver(ok) && ok;
  return ok ? 1 : 0;
}

namespace tomelo::gdi {

bool setPrintDelivery(HDC printer, std::function<bool(bool written)> deliver) {
  auto lock = lockGdi();
  Dc* dc = printing(printer);
  if (!dc) return false;
  dc->print->deliver = std::move(deliver);
  return true;
}

}  // namespace tomelo::gdi

int AbortDoc(HDC hdc) {
  auto lock = lockGdi();
  Dc* dc = printing(hdc);
  if (!dc) return 0;
  if (!dc->print->pdf) return 1;
  // Unlike EndDoc this does not call the delivery: the file is removed below and nothing is sent.
  cairo_surface_finish(dc->print->pdf);
  cairo_surface_destroy(dc->print->pdf);
  dc->print->pdf = nullptr;
  dc->print->inPage = false;
  dc->surface = nullptr;
  // An abandoned document leaves no half-written file behind.
  std::remove(dc->print->file.c_str());
  return 1;
}
