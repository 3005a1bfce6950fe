// A laid-out page: the document's markup made into boxes by litehtml, painted on Cairo, geometry and hit tests read back.
//
// States: empty (no markup) -> stale (markup given or the document changed) -> laid out (boxes
// match the markup at the current viewport width and zoom). Every read of geometry, every paint
// and every hit test first brings a stale page up to date, so callers never see boxes of an older
// document. Scroll positions are kept in [0, content - viewport] at every change of either.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Html/View/DocumentView.h"

namespace tomelo::html {

// A followed link: the address resolved against the page's base, the text of its href and target.
struct LinkClick {
  std::string url;
  std::string href;
  std::string target;
  NodeKey node = 0;
};

// What the page asks of whoever shows it. Every call comes on the thread that drives the page.
class LayoutHost {
 public:
  // An image the page shows; answer later with HtmlLayout::setImage (or at once, from inside).
  virtual void requestImage(const std::string& url) {}
  // A linked or imported style sheet, read synchronously; false leaves it out.
  virtual bool styleSheet(const std::string& url, std::string& text) { return false; }
  // A click on an element (the deepest keyed one under the point; coordinates of the document).
  // True when the host took the click's default action or cancelled it: then no link is
  // followed and no field changes.
  virtual bool elementClicked(NodeKey node, int x, int y) { return false; }
  virtual void linkClicked(const LinkClick& link) {}
  // Part of the page must be painted again (client coordinates).
  virtual void invalidate(int left, int top, int right, int bottom) {}
  // The colour (0xRRGGBB) that shows behind a page whose body asks for a transparent background
  // (bgColor "transparent"), as a control hosted over its parent's background; false: the canvas stays white.
  virtual bool backdrop(uint32_t* rgb) { return false; }
  virtual void titleChanged(const std::string& title) {}
  // The document scrolled (by any means): its new position.
  virtual void scrolled(int left, int top) {}

 protected:
  ~LayoutHost() = default;
};

class HtmlLayout final : public DocumentView {
 public:
  // Text-size steps of the zoom command: 0 smallest … 2 medium … 4 largest.
  static constexpr int kZoomLevels = 5;
  static constexpr int kDefaultZoom = 2;

  HtmlLayout();
  ~HtmlLayout();
  HtmlLayout(const HtmlLayout&) = delete;
  HtmlLayout& operator=(const HtmlLayout&) = delete;

  void setHost(LayoutHost* host);
  // A document to read markup from; null detaches it (the page keeps what it shows).
  void setSource(DocumentSource* source);
  // Markup given directly (no document core): elements without a key get keys of the view's own.
  void setMarkup(std::string markup, std::string baseUrl);

  // Brings a stale page up to date now (reads the markup again, lays out).
  void update();

  void setViewport(int width, int height);
  int viewportWidth() const;
  int viewportHeight() const;
  // False (and nothing changes) outside 0 .. kZoomLevels-1.
  bool setZoom(int level);
  int zoom() const;

  // Pixels of an image the host fetched (any format the picture library reads). False when the
  // bytes are no picture: the image stays unknown and the page keeps its alternative.
  bool setImage(const std::string& url, const void* bytes, size_t size);

  // Paints the client area `left, top, right, bottom` (client coordinates) onto `cr`, whose origin
  // is the client area's.
  void paint(cairo_t* cr, int left, int top, int right, int bottom);
  // Paints part of the document (document coordinates) where it lies in the document's own
  // coordinates on `cr`, whatever the scroll position; printing cuts pages out of it.
  void paintDocument(cairo_t* cr, int left, int top, int width, int height);

  int contentWidth();
  int contentHeight();
  int scrollLeft() const;
  int scrollTop() const;
  void scrollBy(int dx, int dy);

  // Mouse input in client coordinates; a press and a release on the same element make a click.
  void mouseMove(int x, int y);
  void mouseDown(int x, int y);
  void mouseUp(int x, int y);
  void mouseLeave();
  // The cursor the page asks for over the last point moved to ("auto", "pointer" …).
  std::string cursor() const;

  // Where a point of the client area falls in the page's text: the keyed element under it, and a byte
  // offset into the text that element holds itself (its text without that of keyed elements inside it),
  // the nearest one on the point's line. node 0 outside the page.
  struct TextPoint {
    NodeKey node = 0;
    size_t offset = 0;
  };
  TextPoint textAt(int x, int y);

  // A reference of the page resolved against its base (its BASE element, else the base URL).
  std::string resolve(const std::string& reference);
  // Width in pixels of a text in the font of a keyed element (0 for an unknown key).
  int textWidthIn(NodeKey node, const std::string& text);
  // Left edge of an element's content box in document coordinates (0 for an unknown key).
  int contentLeft(NodeKey node);

  // Scrolls the least that shows the first element carrying the attribute `marker` (its border box, an
  // inline element's line boxes; the top edge first when it is taller than the view). False without one.
  bool scrollToMarked(const std::string& marker);

  // The first element whose id attribute is `id`, 0 when none.
  NodeKey nodeById(std::string_view id);
  std::string title();
  // One line per keyed element shown, in document order: tag, id and ElementBox; for golden files.
  std::string dumpBoxes();

  // The style the page computed for an element, in the terms other browsers report it, to compare pages.
  struct ComputedStyle {
    std::string tag;            // lower case
    std::string display;        // "block", "inline", "none" …
    uint32_t color = 0;         // 0xAARRGGBB
    uint32_t background = 0;    // the element's own background colour, 0 when transparent
    std::string fontFamily;     // the family list as the cascade gave it
    int fontWeight = 400;
    int fontSize = 0;           // pixels
    std::string textAlign;
    int margin[4] = {};         // top, right, bottom, left in pixels
  };
  // Every keyed element of the document in document order, shown or not (then display "none").
  std::vector<ComputedStyle> computedStyles();

  // DocumentView.
  void documentChanged() override;
  bool elementBox(NodeKey node, ElementBox& out) override;
  NodeKey elementFromPoint(int x, int y) override;
  void scrollTo(int left, int top) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tomelo::html
