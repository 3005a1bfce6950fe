// Inside the view: litehtml's drawing callbacks on Cairo and Pango, pictures, form fields; not for other parts.
#pragma once
#include <cairo.h>
#include <litehtml/litehtml.h>
#include <pango/pangocairo.h>

#include <functional>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

namespace tomelo::html::view {

const char* userAgentStyle();

// Default font size in pixels of a text-size step (2 is the medium step, 16 pixels).
int fontSizeOfZoom(int level);

// A picture decoded into a Cairo surface (owned); null when the bytes are no picture.
cairo_surface_t* decodePicture(const void* bytes, size_t size);

struct Font {
  PangoFontDescription* desc = nullptr;
  unsigned decoration = 0;
  int ascent = 0;
  int descent = 0;
  int underlinePosition = 0;  // below the baseline, pixels
  int lineThickness = 1;
  // Pages repeat their words: each is measured once per font.
  std::unordered_map<std::string, int> widths;
  ~Font();
};

// What the container hands back to its page.
struct ContainerEvents {
  std::function<void(const std::string& url)> requestImage;
  std::function<bool(const std::string& url, std::string& text)> styleSheet;
  std::function<void(const std::string& url, const litehtml::element::ptr& anchor)> anchorClicked;
  std::function<void(const std::string& title)> caption;
};

// litehtml's drawing callbacks. The drawing handle is a cairo_t*.
class Container final : public litehtml::document_container {
 public:
  explicit Container(ContainerEvents events);
  ~Container();

  void setViewport(int width, int height) { width_ = width, height_ = height; }
  void setZoom(int level) { zoom_ = level; }
  void setBaseUrl(const std::string& url) { baseUrl_ = url; }
  const std::string& baseUrl() const { return baseUrl_; }
  const std::string& cursor() const { return cursor_; }
  // Resolves a reference of the page against its base (the page's BASE element when it has one).
  std::string resolve(const std::string& reference, const char* base = nullptr) const;
  // Stores a picture; true when some element waits for it.
  bool storeImage(const std::string& url, cairo_surface_t* surface);
  cairo_surface_t* image(const std::string& url) const;

  // Text in a font, for form fields that draw their own content.
  int textWidth(const std::string& text, litehtml::uint_ptr font);
  void drawText(cairo_t* cr, const std::string& text, litehtml::uint_ptr font, litehtml::web_color color, int x,
                int baseline);

  // document_container.
  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr font) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override;
  const litehtml::tchar_t* get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                    bool root) override;
  void set_caption(const litehtml::tchar_t* caption) override;
  void set_base_url(const litehtml::tchar_t* base_url) override;
  void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
  void set_cursor(const litehtml::tchar_t* cursor) override;
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                    const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

  // Clips set by litehtml apply from the next drawing call until removed; the drawing handle of
  // each call gets them afresh.
  void applyClips(cairo_t* cr) const;

 private:
  PangoLayout* layout(const std::string& text, const Font& font);
  std::string imageKey(const char* src, const char* base) const;

  ContainerEvents events_;
  PangoFontMap* fontMap_ = nullptr;
  PangoContext* context_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int zoom_ = 2;
  std::string baseUrl_;
  std::string cursor_ = "auto";
  std::vector<litehtml::position> clips_;
  struct Picture {
    cairo_surface_t* surface = nullptr;
    bool requested = false;
  };
  std::map<std::string, Picture> images_;
};

// An INPUT element that draws what a field shows (its value, a check mark) inside its box.
std::shared_ptr<litehtml::element> makeInputElement(const std::shared_ptr<litehtml::document>& doc,
                                                    Container& container);
// A SELECT that shows its chosen option (the one marked selected, else the first) in its box.
std::shared_ptr<litehtml::element> makeSelectElement(const std::shared_ptr<litehtml::document>& doc,
                                                     Container& container);
// An element whose presentational attributes (align, bgcolor, border, hspace …) become style of the lowest
// author rank; null for tags that take none beyond what litehtml maps itself.
std::shared_ptr<litehtml::element> makeHintedElement(const char* tag, const std::shared_ptr<litehtml::document>& doc);
// Sets the state of a check box or radio button as the page shows it.
void setChecked(litehtml::element& input, bool checked);
// After the document is made: buttons get their label as content, so that they size to it.
void labelButtons(litehtml::document& doc, const litehtml::element::ptr& root);

}  // namespace tomelo::html::view
