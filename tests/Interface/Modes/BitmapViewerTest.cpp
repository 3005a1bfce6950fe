// The picture window and its image viewer control: which files it takes, where the control stands inside the
// border, what reaches the control and when, and the pictures it reads.
#include <gtest/gtest.h>

#include <magick/api.h>

#include <cstring>
#include <string>
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Interface/Modes/TMultiFormatBitmapViewer.h"
#include "Interface/Modes/TSimpleImgVwrCtrl.h"
#include "Platform/Com/ComApi.h"
#include "Platform/MfcWin/AfxGdi.h"
#include "Platform/MfcWin/AfxOcc.h"
#include "Resources/Skins/HiTechIds.h"
#include "tests/support/TestHome.h"

namespace {

// A viewer that counts its paints.
class CountingViewer : public TMultiFormatBitmapViewer {
 public:
  // The real drawing still runs after the count, because the control moves to its place inside the
  // border with a paint.
  void OnDraw(CDC* dc) override {
    ++paints;
    TMultiFormatBitmapViewer::OnDraw(dc);
  }
  int paints = 0;
};

class BitmapViewer : public ::testing::Test {
 protected:
  BitmapViewer() {
    EXPECT_TRUE(TLGuiStart());
    CoInitialize(nullptr);
    // A manager that the module already has is left in place. ownsOcc_ records that occ_ was put
    // in, so the destructor clears the module's pointer just in that case, before the member it
    // points to is destroyed.
    if (!AfxGetModuleState()->m_pOccManager) {
      AfxEnableControlContainer(&occ_);
      ownsOcc_ = true;
    }
    host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr);
  }
  ~BitmapViewer() override {
    host_.DestroyWindow();
    // One test revokes the control's class. Registering it again here lets the next test create
    // its viewer, whatever the order.
    TSimpleImgVwrCtrl::registerClass();
    if (ownsOcc_) AfxGetModuleState()->m_pOccManager = nullptr;
    CoUninitialize();
    TLGuiStop();
  }
  // A viewer 100 x 50, as the callers make one.
  CountingViewer* make(CountingViewer* viewer = new CountingViewer) {
    viewer->setLogicalSpace(100, 50);
    viewer->setLogicalPoint(CPoint(10, 10));
    viewer->setLogicalSize(CSize(100, 50));
    // The result goes into made_ instead of being returned. Check made_ first: after a failed
    // creation the returned pointer leads to an object that has deleted itself.
    made_ = viewer->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &host_, 5) != FALSE;
    return viewer;
  }
  static CRect controlRect(TMultiFormatBitmapViewer* viewer) {
    CRect rect;
    // GetWindowRect answers in screen coordinates; converting through the viewer makes (0, 0) the
    // viewer's own corner, wherever the host stands.
    viewer->getWrapper()->GetWindowRect(&rect);
    viewer->ScreenToClient(&rect);
    return rect;
  }
  static TSimpleImgVwrCtrl* controlOf(TMultiFormatBitmapViewer* viewer) {
    return dynamic_cast<TSimpleImgVwrCtrl*>(CWnd::FromHandlePermanent(viewer->getWrapper()->m_hWnd));
  }
  // A picture file of one colour written through the picture library, its format from its extension.
  static std::string picture(const std::string& name, COLORREF colour) {
    const std::string path = tomelo::test::makeTempDir("picture") + "/" + name;
    std::vector<unsigned char> rgb;
    // 48 pixels of three bytes, 144 in all, in the order that the "RGB" map and CharPixel of
    // ConstituteImage call for.
    for (int i = 0; i < 8 * 6; ++i) rgb.insert(rgb.end(), {GetRValue(colour), GetGValue(colour), GetBValue(colour)});
    InitializeMagick(nullptr);
    ExceptionInfo error;
    GetExceptionInfo(&error);
    Image* image = ConstituteImage(8, 6, "RGB", CharPixel, rgb.data(), &error);
    ImageInfo* info = CloneImageInfo(nullptr);
    if (image) {
      std::strncpy(image->filename, path.c_str(), sizeof(image->filename) - 1);
      image->compression = NoCompression;
      info->quality = 100;
      WriteImage(info, image);
      DestroyImage(image);
    }
    DestroyImageInfo(info);
    DestroyExceptionInfo(&error);
    return path;
  }

  COccManager occ_;
  bool ownsOcc_ = false;
  CWnd host_;
  bool made_ = false;
};

// The whole text must be an extension, in capitals or not, after at most one leading dot: ".gif"
// passes, while "..bmp" still has a dot left once the first is gone and "photo.jpg" has a name
// before it.
TEST(BitmapViewerExtensions, OnlyTheThreeFormatsAreTakenWithOrWithoutTheirDotButNotAFileName) {
  struct {
    const char* text;
    bool supported;
  } cases[] = {{"BMP", true}, {".Jpeg", true}, {".gif", true}, {"jpg", true},      {"photo.jpg", false},
               {".png", false}, {"", false},   {".", false},    {"..bmp", false}, {"bmp.", false}};
  for (const auto& c : cases)
    EXPECT_EQ(TMultiFormatBitmapViewer::isSupportedImageFileExtension(c.text), c.supported) << c.text;
}

TEST_F(BitmapViewer, ABorderPutsTheControlOnePixelInsideAFrameOfItsColourAndOnlyTheColourRepaintsAtOnce) {
  CountingViewer* viewer = make();
  ASSERT_TRUE(made_);
  ASSERT_NE(viewer->getWrapper(), nullptr);
  viewer->UpdateWindow();
  EXPECT_EQ(controlRect(viewer), CRect(0, 0, 100, 50)) << "no border: the whole client area";

  const int before = viewer->paints;
  viewer->SetBorderStyle(2);
  EXPECT_EQ(viewer->paints, before) << "the style waits for the next paint";
  EXPECT_EQ(controlRect(viewer), CRect(0, 0, 100, 50));
  // This one repaint also applies the waiting style: the control loses one pixel on each side, 100
  // - 2 = 98 by 50 - 2 = 48.
  viewer->SetBorderColor(RGB(255, 0, 0));
  EXPECT_EQ(viewer->paints, before + 1) << "the colour repaints at once";
  EXPECT_EQ(controlRect(viewer), CRect(1, 1, 99, 49)) << "98 x 48 inside the frame";
  EXPECT_EQ(viewer->GetBorderColor(), RGB(255, 0, 0));
  EXPECT_EQ(viewer->GetBorderStyle(), 2);
}

// Viewer and control keep separate values. What is set before Create stays in the viewer, so a
// caller who wants it in the control must set it again once the window exists.
TEST_F(BitmapViewer, SettersBeforeCreationOnlyStoreAndLaterOnesReachTheControl) {
  auto* viewer = new CountingViewer;
  viewer->SetPictureSizeMode(3);
  viewer->SetPictureAlignment(3);
  viewer->SetBackgroundColor(RGB(1, 2, 3));
  make(viewer);
  ASSERT_TRUE(made_);
  TSimpleImageViewerWrapper* control = viewer->getWrapper();
  EXPECT_EQ(viewer->GetPictureSizeMode(), 3);
  EXPECT_EQ(control->GetPictureSizeMode(), TSimpleImgVwrCtrl::kNaturalSize) << "creation forwards nothing";
  EXPECT_EQ(control->GetPictureAlignment(), TSimpleImgVwrCtrl::kTopLeft);
  EXPECT_NE(control->GetBackgroundColor(), long(RGB(1, 2, 3)));

  viewer->SetPictureSizeMode(2);
  viewer->SetPictureAlignment(2);
  viewer->SetBackgroundColor(RGB(4, 5, 6));
  // The false result speaks of reading the file alone; the path itself still reaches the control,
  // as GetPicture shows below.
  EXPECT_FALSE(viewer->SetPictureFromFile("/nowhere/none.bmp")) << "a picture that cannot be read is no success";
  EXPECT_EQ(control->GetPictureSizeMode(), 2);
  EXPECT_EQ(control->GetPictureAlignment(), 2);
  EXPECT_EQ(control->GetBackgroundColor(), long(RGB(4, 5, 6)));
  EXPECT_EQ(std::string(control->GetPicture()), "/nowhere/none.bmp");
}

TEST_F(BitmapViewer, WithoutTheControlsClassTheWindowIsNotMade) {
  TSimpleImgVwrCtrl::revokeClass();
  make();  // a window that fails its creation deletes its object
  EXPECT_FALSE(made_);
  EXPECT_EQ(host_.GetWindow(GW_CHILD), nullptr);
}

TEST_F(BitmapViewer, EachFormatAndAResourcePictureShowsItsColourWhereItsModeAndAlignmentPutIt) {
  const std::string res = "res://" + tomelo::test::binDir() + "/Skins/HiTech.plr/2/" +
                          std::to_string(IDB_HITECH_SYSTEM_SHELF);
  // The constant keeps red in its high byte, a COLORREF in its low one, so the channels are taken
  // apart: 0x112233 becomes RGB(0x11, 0x22, 0x33), stored as 0x332211.
  const COLORREF shelf = RGB((HITECH_SYSTEM_SHELF_COLOUR >> 16) & 0xFF, (HITECH_SYSTEM_SHELF_COLOUR >> 8) & 0xFF,
                             HITECH_SYSTEM_SHELF_COLOUR & 0xFF);
  const COLORREF paper = RGB(250, 250, 250);
  struct Case {
    std::string source;
    COLORREF colour;
    CSize size;
  } cases[] = {
      {picture("red.bmp", RGB(200, 30, 30)), RGB(200, 30, 30), CSize(8, 6)},
      {picture("green.gif", RGB(30, 200, 30)), RGB(30, 200, 30), CSize(8, 6)},
      {picture("blue.jpg", RGB(30, 30, 200)), RGB(30, 30, 200), CSize(8, 6)},
      {res, shelf, CSize(HITECH_PANEL_SHELF_WIDTH, HITECH_PANEL_SHELF_HEIGHT)},
  };
  CountingViewer* viewer = make();
  ASSERT_TRUE(made_);
  viewer->SetBackgroundColor(paper);
  TSimpleImgVwrCtrl* control = controlOf(viewer);
  ASSERT_NE(control, nullptr);
  const CRect client(0, 0, 100, 50);
  // JPEG doesn't keep colours exactly, so a channel may be off by up to 8: (193, 36, 30) still
  // counts as (200, 30, 30), but 9 off in one channel doesn't.
  auto near = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 8 && std::abs(GetGValue(a) - GetGValue(b)) <= 8 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 8;
  };
  for (const Case& c : cases) {
    // Natural size at the top left makes even the 8 x 6 pictures cover the pixel (2, 2) that is
    // read below.
    viewer->SetPictureSizeMode(TSimpleImgVwrCtrl::kNaturalSize);
    viewer->SetPictureAlignment(TSimpleImgVwrCtrl::kTopLeft);
    const bool loaded = c.source.rfind("res:", 0) == 0 ? viewer->SetPictureFromResourceUrl(c.source.c_str())
                                                       : viewer->SetPictureFromFile(c.source.c_str());
    EXPECT_TRUE(loaded) << c.source;
    ASSERT_EQ(control->pictureSize(), c.size) << c.source;
    CDC memory;
    CClientDC screen(&host_);
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    // Made from the screen's DC because a new memory DC is monochrome, and a bitmap compatible
    // with it would lose the colours.
    bitmap.CreateCompatibleBitmap(&screen, 100, 50);
    memory.SelectObject(&bitmap);
    control->paint(&memory, client);
    EXPECT_TRUE(near(memory.GetPixel(2, 2), c.colour)) << c.source;
    // (99, 49) is the last pixel of the window. The shelf picture, 232 wide, is left out since it
    // runs past column 99.
    if (c.size.cx < 100) EXPECT_EQ(memory.GetPixel(99, 49), paper) << c.source << ": the background around it";
  }
  // The last picture (232 x 48) scaled to fit, centred: 100 x 21 from y 14; stretched: the whole window.
  viewer->SetPictureSizeMode(TSimpleImgVwrCtrl::kFitted);
  viewer->SetPictureAlignment(TSimpleImgVwrCtrl::kCentred);
  // Fitting scales by 100 / 232, so the height 48 becomes 20.7, rounded to 21. Centring leaves (50
  // - 21) / 2 = 14.5 above it, cut to 14. At the bottom right the top is 50 - 21 = 29.
  EXPECT_EQ(control->pictureRect(client), CRect(0, 14, 100, 35));
  viewer->SetPictureAlignment(TSimpleImgVwrCtrl::kBottomRight);
  EXPECT_EQ(control->pictureRect(client), CRect(0, 29, 100, 50));
  viewer->SetPictureSizeMode(TSimpleImgVwrCtrl::kStretched);
  EXPECT_EQ(control->pictureRect(client), client);
  // A failed load also drops the picture shown before, so the rectangle is empty even in stretched
  // mode.
  EXPECT_FALSE(viewer->SetPictureFromFile("/nowhere/none.gif"));
  EXPECT_TRUE(control->pictureRect(client).IsRectEmpty()) << "an unreadable picture leaves the background alone";
}

}  // namespace
