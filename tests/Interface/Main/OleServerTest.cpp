// The OLE server side of the main document: the in-place frame's resize bar and the embedded item's extent, drawing and storage.
#include <gtest/gtest.h>

#include "Interface/Utils/CInPlaceFrame.h"
#include "Platform/Mfc/CArchive.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/MfcWin/AfxGdi.h"
#include "tests/support/TestHome.h"

namespace {

TEST(InPlaceFrame, IsMadeByClassAndCreatesItsResizeBar) {
  CObject* made = RUNTIME_CLASS(CInPlaceFrame)->CreateObject();
  auto* frame = dynamic_cast<CInPlaceFrame*>(made);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->Create(nullptr, "in place"));
  // The bar is found by its child window identifier, so the test covers both its creation and the
  // number it was given.
  HWND bar = ::GetDlgItem(frame->m_hWnd, 59395);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(::GetWindowLong(bar, GWL_STYLE) & WS_VISIBLE);
  frame->DestroyWindow();  // the frame deletes itself
}

// Counts the calls instead of writing anything, so the test can see that the item passes its
// storage on to the document.
class CountingDoc : public COleServerDoc {
 public:
  void Serialize(CArchive&) override { ++serialized; }
  int serialized = 0;
};

TEST(ServerItem, TheContentIs3000By3000HimetricDrawnEmptyAndTheDocumentWritesItself) {
  CountingDoc doc;
  COleServerBaseItem item(&doc, FALSE);
  CSize size;
  EXPECT_TRUE(item.OnGetExtent(DVASPECT_CONTENT, size));
  EXPECT_EQ(size.cx, 3000);
  EXPECT_EQ(size.cy, 3000);
  // Any extent is given for the content aspect; the icon aspect is refused.
  EXPECT_FALSE(item.OnGetExtent(4 /* icon */, size));

  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  EXPECT_TRUE(item.OnDraw(&dc, size));
  EXPECT_EQ(dc.GetMapMode(), MM_ANISOTROPIC);
  // Reads back what OnDraw left in the device context: a logical window of 3000 by 3000, matching
  // the content extent.
  SIZE extent{};
  ::GetWindowExtEx(dc.m_hDC, &extent);
  EXPECT_EQ(extent.cx, 3000);
  EXPECT_EQ(extent.cy, 3000);

  CFile file;
  ASSERT_TRUE(file.Open((tomelo::test::makeTempDir() + "/item").c_str(), CFile::modeCreate | CFile::modeWrite));
  {
    // The inner block ends the archive before the file it writes to, since its destructor still
    // flushes into that file.
    CArchive archive(&file, CArchive::store);
    item.Serialize(archive);
  }
  EXPECT_EQ(doc.serialized, 1);
}

}  // namespace
