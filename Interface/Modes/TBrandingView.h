// TBrandingView and its lists: the small windows that host the branding viewer control, give it the partner's
// pictures, banners and the reader's and author's identities, and the lists that place them in the mode views.
#pragma once
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Platform/Com/Unknown.h"

// The branding viewer control and its dual interface, driven here by dispatch id only.
TOMELO_GUID(CLSID_BrandingViewerControl, "2ED77920-FE45-11D2-9802-00A024A7D467");
TOMELO_GUID(IID_BrandingViewerInterface, "2ED7791F-FE45-11D2-9802-00A024A7D467");

class TLGUI_API TBrandingView : public TWnd {
  DECLARE_DYNAMIC(TBrandingView)
  DECLARE_MESSAGE_MAP()
 public:
  // The control's members by dispatch id.
  enum : DISPID {
    kBookAuthorUser = 1,
    kBookAuthorSKU = 2,
    kBookAuthorPartner = 3,
    kReaderUser = 4,
    kReaderSKU = 5,
    kReaderPartner = 6,
    kImageSource = 7,
    kClickSource = 8,
    kRedirect = 9,
    kAddBanner = 10,
    kBannerDelay = 11,
    kAlphaColor = 16,
    kBannering = 17,
    kGetImageGoodSize = 19,
    kImageWidth = 21,
    kImageHeight = 22,
    kForceRedraw = 23,
    kPageID = 40,
  };

  explicit TBrandingView(TBookModel* book = nullptr);
  ~TBrandingView() override;

  virtual void BuiltInBrandingValues() {}
  virtual void ProductionBrandingValues() {}
  void applyAuthorValues();
  // Leaves the rectangle as it is.
  virtual void adjustRect(int& left, int& right, int& top, int& bottom);

  // Each does nothing while there is no viewer.
  void setImages(LPCSTR image, LPCSTR redirect, LPCSTR pageId);
  void addBanner(LPCSTR image, LPCSTR redirect, LPCSTR pageId);
  void setImageSize(long width, long height);
  void setBannering(long on, long delay);
  void setClickSource(LPCSTR text);
  // The colour as "rrggbb", two lower-case hexadecimal digits a byte.
  void setAlphaColor(COLORREF color);
  void forceRedraw();
  static CString alphaColorText(COLORREF color);

  IDispatch* getViewer() { return m_pViewer; }
  CWnd& getControlHost() { return m_control; }

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);

  void putText(DISPID id, LPCSTR text);
  void putLong(DISPID id, long value);
  CString getText(DISPID id);

 protected:
  TModelPtr<TBookModel> m_book;
  CString m_imageProperty;
  CString m_redirectProperty;
  CWnd m_control;
  IDispatch* m_pViewer = nullptr;
};

// The application's logo.
class TLGUI_API TAppliBrandingView : public TBrandingView {
  DECLARE_DYNAMIC(TAppliBrandingView)
 public:
  void BuiltInBrandingValues() override;
  void ProductionBrandingValues() override;
  void adjustRect(int& left, int& right, int& top, int& bottom) override;
};

// A banner: the book's own when its author gave one, else the three built-in ones in rotation.
class TLGUI_API TTocBrandingView : public TBrandingView {
  DECLARE_DYNAMIC(TTocBrandingView)
 public:
  explicit TTocBrandingView(LPCSTR name = "", TBookModel* book = nullptr) : TBrandingView(book), m_name(name) {}
  void BuiltInBrandingValues() override;
  void ProductionBrandingValues() override;
  void adjustRect(int& left, int& right, int& top, int& bottom) override;

 private:
  CString m_name;
};

// The branding windows of a mode view, destroyed with it.
class TLGUI_API TBrandingViewList {
 public:
  TBrandingViewList() = default;
  virtual ~TBrandingViewList();
  TBrandingViewList(const TBrandingViewList&) = delete;
  TBrandingViewList& operator=(const TBrandingViewList&) = delete;

  // Places and creates the view, its id the number of views before it; a view that cannot be made is not kept.
  void addView(TBrandingView* view, const CRect& rect, CWnd* parent, LPCSTR image, LPCSTR redirect, LPCSTR pageId);
  void destroyViews();
  bool isEnabled() const { return true; }
  int getCount() const { return m_count; }
  TBrandingView* getView(int index) const { return index >= 0 && index < m_count ? m_pViews[index] : nullptr; }

 protected:
  TBrandingView** m_pViews = nullptr;
  int m_count = 0;
};

// The logo and the banner of the book stand: its own rectangle, the case selector's, the browser area and the two
// arrows' rectangles.
class TLGUI_API TBookStandBrandingList : public TBrandingViewList {
 public:
  void createViews(const CRect& all, const CRect& selector, const CRect& browser, const CRect& leftArrow,
                   const CRect& rightArrow, CWnd* parent);
};

// The banner over the library: its whole area and its left, top, right and bottom bands.
class TLGUI_API TLibraryBrandingList : public TBrandingViewList {
 public:
  void createViews(const CRect& all, const CRect& left, const CRect& top, const CRect& right, const CRect& bottom,
                   CWnd* parent);
};
