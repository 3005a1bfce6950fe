// A page shown from a live document: markup with node keys written from its tree, its changes followed, geometry answered.
//
// While a DomView lives, the document's LayoutProvider is the view and every change of its tree
// makes the page read the markup again before it next lays out. Keys are given anew at every
// read; the view keeps the elements of the last read alive, so a key never names a freed node.
#pragma once
#include <functional>
#include <memory>
#include <unordered_map>

#include "Platform/Html/Dom.h"
#include "Platform/Html/View/HtmlLayout.h"
#include "Platform/Html/ViewLink.h"

namespace tomelo::html {

class DomView final : public DocumentSource, public DomObserver, public LayoutProvider {
 public:
  DomView(HtmlLayout& page, Document& document);
  ~DomView() override;
  DomView(const DomView&) = delete;
  DomView& operator=(const DomView&) = delete;

  Document& document() const { return *document_; }
  // The element a key of the page stands for (as of the last read), or null.
  Element* elementOf(NodeKey key) const;
  NodeKey keyOf(const Element& element);
  // The position in the body's text stream (Document::selection's) nearest to a point of the client
  // area; false outside the page.
  bool streamPositionAt(int x, int y, size_t& position);
  // The field whose caret the page shows (null: none), and where the caret stands in its value.
  void setCaret(const Element* field, size_t caret);

  // DocumentSource.
  std::string viewMarkup() override;
  std::string viewBaseUrl() override;
  // DomObserver.
  void domChanged(Document& document, Node& changed) override;
  // LayoutProvider.
  bool boxOf(const Element& element, LayoutBox& box) override;
  Element* elementFromPoint(int32_t x, int32_t y) override;
  void documentSize(int32_t& width, int32_t& height) override;
  void clientSize(int32_t& width, int32_t& height) override;
  void scrollPosition(int32_t& x, int32_t& y) override;
  void scrollTo(int32_t x, int32_t y) override;
  HRESULT print(bool prompt) override { return printer ? printer(prompt) : E_NOTIMPL; }
  void selectionChanged() override;
  void focusChanged(Element& element, bool focused) override {
    if (focuser) focuser(element, focused);
  }
  void setZoom(int level) override {
    if (zoomer) zoomer(level);
    else page_.setZoom(level);
  }

  // What printing means where the page is shown (the view window sets it); unset, the page cannot print.
  std::function<HRESULT(bool prompt)> printer;
  // What a new text size means where the page is shown (the view window and its frames); unset, the page's.
  std::function<void(int level)> zoomer;
  // Whether a new selection is scrolled into view (not while the mouse drags it out).
  bool scrollToSelection = true;
  // Where the typing focus goes when a script moves it (the view window); unset, nowhere.
  std::function<void(Element& element, bool focused)> focuser;

 private:
  void write(const Node& node, std::string& out);
  void markSelection();

  HtmlLayout& page_;
  Ref<Document> document_;
  std::vector<Ref<Element>> elements_;  // key - 1 -> element, as of the last read
  std::unordered_map<const Element*, NodeKey> keys_;
  Ref<Element> caretField_;
  size_t caret_ = 0;
  // Bytes of each text node inside the document's selection, as of the last read.
  std::unordered_map<const Node*, std::pair<size_t, size_t>> selected_;
  // The text nodes each element holds itself, with where each starts in the element's own text.
  std::unordered_map<const Element*, std::vector<std::pair<const Node*, size_t>>> texts_;
};

}  // namespace tomelo::html
