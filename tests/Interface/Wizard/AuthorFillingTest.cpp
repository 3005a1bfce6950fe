// The author page and its photo window, and the filling page, against a real library: where the author comes
// from, what a drop or the file dialog makes of the photo, what a Finish stores, and the filling page's rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Wizard/PropertyDlg/CPropPageAuthor.h"
#include "Interface/Wizard/PropertyDlg/CPropPageFilling.h"
#include "Interface/Wizard/PropertyDlg/TAuthorPhotoWnd.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Platform/Gui/CommonDialogs.h"
#include "Platform/MfcWin/AfxOcc.h"
#include "tests/Interface/Main/DragOffer.h"
#include "tests/Interface/Wizard/WizardSession.h"
#include "tests/support/TestHome.h"

namespace {

using wizard::test::WizardSession;

// A BMP file of 4 x 2 pixels; the viewer knows a picture by its bytes, its name by the extension.
std::string writePicture(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  const unsigned char header[54] = {'B', 'M', 86, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 2, 0,
                                    0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 32, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  // The image bytes follow the 54 of the header, which makes 86 in all. The stream closes on
  // return, so the caller gets the path of a finished file.
  for (int i = 0; i < 32; ++i) out.put(char(i * 7));
  return path;
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next step reads it.
void writeText(const std::string& path, const char* text) { std::ofstream(path) << text; }

class AuthorPage : public WizardSession {
 protected:
  AuthorPage() {
    // The packs the build made, named from the program's folder: the neutral one holds the default photo.
    const std::string packs =
        std::filesystem::relative(tomelo::test::binDir() + "/Languages", std::string(TAppInfo().GetPath())).string();
    TPreferences("Interface\\Language").SetString("RelativePath", packs.c_str());
    // Must follow the preference just written: what was read before it is dropped, so the language
    // packs are looked up again at the new path.
    forgetProgram();
    CoInitialize(nullptr);
    // Control support is installed only if the module has none yet, and `ownsOcc_` remembers that
    // for the destructor.
    if (!AfxGetModuleState()->m_pOccManager) {
      AfxEnableControlContainer(&occ_);
      ownsOcc_ = true;
    }
    folder_ = tomelo::test::makeTempDir("author");
  }
  ~AuthorPage() override {
    clearProfile();
    // The manager is a member of this fixture, so the module must not keep a pointer to it after
    // the test. One installed by somebody else is left in place.
    if (ownsOcc_) AfxGetModuleState()->m_pOccManager = nullptr;
    CoUninitialize();
    TPreferences("Interface\\Language").Remove("RelativePath");
    forgetProgram();
  }
  static void forgetProgram() {
    TPreferences::Purge();
    TAppInfo::Forget();
    TLanguagesInfo().Clear();
    TLanguage::Forget();
  }
  // setProfile skips null values, so a value from an earlier case would survive without this. In
  // the profile test the third case would then show "Ann" from the second instead of an empty
  // name.
  static void clearProfile() {
    TPreferences profile("Profile");
    for (const char* name : {"UserName", "UserEmail", "UserPhotoFileName"}) profile.Remove(name);
  }
  // The two arrays run in parallel. A null means that the entry is not written at all, which is
  // different from storing an empty string.
  static void setProfile(const char* name, const char* email, const char* photo) {
    TPreferences profile("Profile");
    const char* names[] = {"UserName", "UserEmail", "UserPhotoFileName"};
    const char* values[] = {name, email, photo};
    for (int i = 0; i < 3; ++i)
      if (values[i]) profile.SetString(names[i], values[i]);
  }
  // A null leaves that property missing rather than empty. Without `withAuthor` the other three
  // arguments are ignored and the book has no author properties at all.
  TModelPtr<TBookModel> newBook(const char* authorName, const char* authorEMail, const char* authorPhoto,
                                bool withAuthor) {
    // The book is built inside one update transaction, committed before it is returned, so the
    // wizard under test meets a finished book.
    tldata::UpdateTransaction transaction;
    TModelPtr<TBookModel> book;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true));
    if (withAuthor) {
      TModelPtr<TPropertyObjectModel> author;
      EXPECT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &author, true));
      if (authorName) author->putString("Name", authorName);
      if (authorEMail) author->putString("EMail", authorEMail);
      if (authorPhoto) author->putString("Photo", authorPhoto);
      book->putProperty("Author Properties", author);
    } else {
      book->removeProperty("Author Properties");  // a new book has one, empty
    }
    transaction.commit();
    return book;
  }
  // The author page alone in a sheet of that kind; `inside` sees the live page, then the sheet is cancelled.
  void runPage(int kind, TBookModel* book, const std::function<void(CPropPageAuthor&, HWND)>& inside,
               const char* sheetName = nullptr) {
    CPropSheetTavu sheet("Test");
    sheet.m_nWizardKind = kind;
    // May be null: the drop and browse tests run the page without a book. The sheet holds a plain
    // pointer, so the caller's book has to outlive the run.
    sheet.m_pBook = book;
    if (sheetName) sheet.m_strAuthorName = sheetName;
    CPropPageAuthor page(&sheet);
    sheet.AddWizardPage(&page);
    sheet.SetWizardMode();
    run(sheet, [&](HWND hwnd) {
      inside(page, hwnd);
      // An ASSERT that fails within `inside` leaves only that function, so this cancel is still
      // pressed and the modal sheet ends.
      press(hwnd, IDCANCEL);
    });
    sheet_ = std::string(sheet.m_strAuthorName) + "|" + std::string(sheet.m_strAuthorEMail) + "|" +
             std::string(sheet.m_strAuthorPhoto);
  }
  std::string folder_;
  std::string sheet_;

 private:
  COccManager occ_;
  bool ownsOcc_ = false;
};

// A new book takes the profile's values for the fields still empty; a book's properties wizard takes all three from
// the book, a missing field as empty, and never reads the profile.
TEST_F(AuthorPage, TheProfileFillsANewBooksEmptyFieldsAndABookKeepsItsOwnAuthor) {
  const std::string photo = writePicture(folder_, "me.bmp");
  const std::string defaultPhoto(TAppInfo().GetDefaultAppPhotoUrl());
  // With an empty default the expected strings would end in nothing, and a page without a photo
  // would pass for one that shows the default.
  ASSERT_FALSE(defaultPhoto.empty()) << "the neutral pack names the default photo";
  // For a new book the name comes from the book, then the sheet, then the profile: "Gil" wins over
  // "Eve" and "Ann", and "Bea" over "Ann". Each field is settled by itself, so Gil still gets
  // Ann's e-mail address. In the properties wizard Cid's missing address stays empty although the
  // profile has one, and a photo file that does not exist gives way to the default.
  struct Case {
    int kind;
    bool bookHasAuthor;
    const char *bookName, *bookEMail, *bookPhoto;
    const char *profileName, *profileEMail, *profilePhoto;
    const char* sheetName;  // on the sheet before the page starts
    std::string shown;      // name|e-mail|photo the page starts with
  } cases[] = {
      {CPropSheetTavu::KIND_CREATE, false, nullptr, nullptr, nullptr, "Ann", "ann@example.org", photo.c_str(), nullptr,
       "Ann|ann@example.org|" + photo},
      {CPropSheetTavu::KIND_CREATE, false, nullptr, nullptr, nullptr, "Ann", "ann@example.org", nullptr, "Bea",
       "Bea|ann@example.org|" + defaultPhoto},
      {CPropSheetTavu::KIND_CREATE, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
       "||" + defaultPhoto},
      {CPropSheetTavu::KIND_CREATE, true, "Gil", nullptr, nullptr, "Ann", "ann@example.org", photo.c_str(), "Eve",
       "Gil|ann@example.org|" + photo},
      {CPropSheetTavu::KIND_PROPERTIES, true, "Cid", nullptr, photo.c_str(), "Ann", "ann@example.org", nullptr, nullptr,
       "Cid||" + photo},
      {CPropSheetTavu::KIND_PROPERTIES, false, nullptr, nullptr, nullptr, "Ann", "ann@example.org", photo.c_str(),
       nullptr, "||" + defaultPhoto},
      {CPropSheetTavu::KIND_PROPERTIES, true, "Dan", "dan@example.org", "/nowhere/gone.jpg", "Ann", nullptr, nullptr,
       "Eve", "Dan|dan@example.org|" + defaultPhoto},
  };
  for (const Case& c : cases) {
    clearProfile();
    setProfile(c.profileName, c.profileEMail, c.profilePhoto);
    TModelPtr<TBookModel> book = newBook(c.bookName, c.bookEMail, c.bookPhoto, c.bookHasAuthor);
    std::string shown;
    runPage(c.kind, book, [&](CPropPageAuthor& page, HWND) {
      // The controls are read while the sheet is still open, because their windows are gone once
      // the run has ended.
      shown = text(page.m_hWnd, CPropPageAuthor::IDC_NAME) + "|" + text(page.m_hWnd, CPropPageAuthor::IDC_EMAIL) + "|" +
              std::string(page.GetPhotoWnd() ? page.GetPhotoWnd()->GetPhoto() : CString("no photo window"));
    }, c.sheetName);
    EXPECT_EQ(shown, c.shown) << c.kind << " " << (c.bookName ? c.bookName : "-");
  }
}

// A drop takes the first file when it is a picture by its extension, in any case; anything else changes nothing.
TEST_F(AuthorPage, ADropTakesTheFirstFileWhenItIsAPicture) {
  const std::string shouted = writePicture(folder_, "Shouted.JPG");
  const std::string plain = writePicture(folder_, "plain.jpeg");
  const std::string gif = writePicture(folder_, "named.gif");  // BMP bytes under a GIF name: still a picture
  const std::string text = folder_ + "/notes.txt";
  writeText(text, "not a picture");
  // This one has a picture's extension and its first two letters, so it passes the test by name
  // and has to be turned down when the picture is loaded.
  const std::string broken = folder_ + "/broken.bmp";
  writeText(broken, "BM but nothing after");
  struct Case {
    std::vector<std::string> files;
    std::string photo;  // what the photo window shows after the drop, from the default photo
  } cases[] = {
      {{text}, "default"},  {{shouted}, shouted}, {{plain, text}, plain}, {{text, plain}, "default"},
      {{gif}, gif},         {{broken}, "default"}, {{folder_}, "default"},
  };
  runPage(CPropSheetTavu::KIND_CREATE, nullptr, [&](CPropPageAuthor& page, HWND) {
    TAuthorPhotoWnd* photo = page.GetPhotoWnd();
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->GetDlgCtrlID(), CPropPageAuthor::IDC_PHOTO);
    for (const Case& c : cases) {
      // Back to the default before each drop; otherwise a refused file would leave the photo of
      // the case before and could pass for an accepted one.
      ASSERT_TRUE(photo->LoadDefault());
      tlgui::test::DragOffer offer;
      offer.files(c.files);
      // The kind of data decides here, not the files: even notes.txt or a folder gets the copy
      // effect and a TRUE from OnDrop. Whether a file was taken shows only in the photo
      // afterwards.
      EXPECT_EQ(photo->OnDragOver(offer.data(), 0, CPoint(1, 1)), DROPEFFECT_COPY);
      EXPECT_TRUE(photo->OnDrop(offer.data(), DROPEFFECT_COPY, CPoint(1, 1)));
      const std::string shown(photo->GetPhoto());
      EXPECT_EQ(shown == std::string(TAppInfo().GetDefaultAppPhotoUrl()) ? "default" : shown, c.photo) << c.files[0];
    }
    tlgui::test::DragOffer words;
    words.text("a text");
    // Plain text carries no file list, so it is refused already while dragging, and the drop
    // itself answers FALSE.
    EXPECT_EQ(photo->OnDragOver(words.data(), 0, CPoint(1, 1)), DROPEFFECT_NONE);
    EXPECT_FALSE(photo->OnDrop(words.data(), DROPEFFECT_COPY, CPoint(1, 1)));
  });
}

// The browse button opens the picture dialog in the photo folder of the run; the chosen file's folder becomes it.
// A chosen file that is no picture shows the default photo. A Finish stores the author, the default photo as none.
TEST_F(AuthorPage, TheFileDialogUsesThePictureFilterAndTheSessionFolderAndFinishStoresTheAuthor) {
  const std::string picture = writePicture(folder_, "portrait.bmp");
  const std::string text = folder_ + "/words.txt";
  writeText(text, "no picture");
  TAppInfo().SetSessionPhotoPath(folder_.c_str());
  CString filter;
  TAuthorPhotoWnd::GetFilter(&filter);
  EXPECT_NE(std::string(filter).find("*.jpeg"), std::string::npos) << static_cast<LPCSTR>(filter);
  // Null is an allowed argument, and there is no result to check: the test passes this point if
  // the call returns.
  TAuthorPhotoWnd::GetFilter(nullptr);
  std::vector<std::string> seen;
  std::string chooseNext;
  std::vector<std::string> photos;
  runPage(CPropSheetTavu::KIND_CREATE, nullptr, [&](CPropPageAuthor& page, HWND) {
    // Two rounds on the same page: the picture is taken, and the text file chosen next replaces it
    // with the default photo instead of leaving the portrait.
    for (const std::string& choice : {picture, text}) {
      tomelo::gui::SetDialogDriver([&](HWND dialog) {
        // The driver may be called for the wizard's sheet too; only the file dialog is to be
        // answered.
        if (dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(dialog))) return;
        char folder[512] = "";
        ::SendMessage(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        seen.push_back(folder);
        ::SetDlgItemText(dialog, edt1, choice.c_str());
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      });
      ::SendMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(CPropPageAuthor::IDC_BROWSE, BN_CLICKED),
                    reinterpret_cast<LPARAM>(::GetDlgItem(page.m_hWnd, CPropPageAuthor::IDC_BROWSE)));
      // The click is sent, not posted, so the file dialog has already closed and the photo is
      // settled when this line runs.
      photos.push_back(std::string(page.GetPhotoWnd()->GetPhoto()));
    }
  });
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0], picture);
  EXPECT_EQ(photos[1], std::string(TAppInfo().GetDefaultAppPhotoUrl()));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], folder_) << "the folder of the run";
  EXPECT_EQ(std::string(TAppInfo().GetSessionPhotoPath()), folder_);

  // The whole create wizard: the profile's author is stored, the default photo as none.
  setProfile("Fay", "fay@example.org", nullptr);
  tomelo::gui::SetDialogDriver([&](HWND sheet) {
    if (!dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(sheet))) return;
    // Two steps forward lead from the first page to the author page, which the next check confirms
    // before Finish is pressed.
    press(sheet, ID_WIZNEXT);
    press(sheet, ID_WIZNEXT);
    EXPECT_EQ(activeId(*dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(sheet))), UINT(CPropPageAuthor::IDD));
    press(sheet, ID_WIZFINISH);
  });
  ASSERT_TRUE(TCreateBookWizard().createBookFromScratch());
  tomelo::gui::SetDialogDriver(nullptr);
  bool found = false;
  // The test does not assume where the wizard puts the new book, so it goes through the shelves,
  // three by five, until it meets the author "Fay".
  for (int i = 0; i < 3 && !found; ++i)
    for (int j = 0; j < 5 && !found; ++j) {
      TModelPtr<TMediaShelfModel> shelf = shelfAt(i, j);
      for (int k = 0; k < shelf->getMediumCount() && !found; ++k) {
        TModelPtr<TMediumModel> medium;
        medium.Attach(shelf->getMediumAt(k));
        TModelPtr<TPropertyObjectModel> author;
        author.Attach(medium->getProperty("Author Properties"));
        CString name, email, stored;
        // Media without an author, or with another name, are passed over.
        if (!author || !author->getString("Name", name) || name != "Fay") continue;
        found = true;
        author->getString("EMail", email);
        author->getString("Photo", stored);
        EXPECT_EQ(std::string(email), "fay@example.org");
        EXPECT_EQ(std::string(stored), "") << "the program's default photo is not the author's, stored or not";
      }
    }
  // Without this the test would pass even if no book had been stored, since the checks inside the
  // loop would not have run.
  EXPECT_TRUE(found);
}

// What the author holds when its name changes, the moment a shown author's page loads itself again.
class NameWatch : public TPropertyChangeListener {
 public:
  explicit NameWatch(TPropertyObjectModel* author) : author_(author) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    // The event's new string is compared with a property name; events without one, or for another
    // property, are ignored. The author is then read at that very moment, so `seen` holds what had
    // been stored before or together with the name.
    if (!event->getNewString() || CString(event->getNewString()) != "Name") return;
    CString name, email, photo;
    author_->getString("Name", name), author_->getString("EMail", email), author_->getString("Photo", photo);
    seen.push_back(std::string(name) + "|" + std::string(email) + "|" + std::string(photo));
  }
  std::vector<std::string> seen;

 private:
  // Not owned: the test keeps its own reference to the author for as long as the listener is
  // registered.
  TPropertyObjectModel* author_;
};

// A book's properties wizard stores the author the page shows, the name last, so that the book's author page
// loads itself again with the new e-mail address and photo.
TEST_F(AuthorPage, ABooksPropertiesStoreTheNewAuthorWithTheNameLast) {
  const std::string picture = writePicture(folder_, "new.bmp");
  TModelPtr<TBookModel> book = newBook("Old", "old@example.org", nullptr, true);
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book->getProperty("Author Properties"));
  ASSERT_TRUE(author);
  auto* watch = new NameWatch(author);
  author->addPropertyChangeListener(watch);
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    auto* sheet = dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(hwnd));
    if (!sheet) return;
    press(hwnd, ID_WIZNEXT);
    press(hwnd, ID_WIZNEXT);
    auto* page = dynamic_cast<CPropPageAuthor*>(sheet->GetActivePage());
    ASSERT_NE(page, nullptr);
    ::SetDlgItemText(page->m_hWnd, CPropPageAuthor::IDC_NAME, "New");
    ::SetDlgItemText(page->m_hWnd, CPropPageAuthor::IDC_EMAIL, "new@example.org");
    EXPECT_TRUE(page->GetPhotoWnd()->Load(picture.c_str()));
    press(hwnd, ID_WIZFINISH);
  });
  EXPECT_TRUE(TCreateBookWizard().changeBookProperties(book));
  tomelo::gui::SetDialogDriver(nullptr);
  author->removePropertyChangeListener(watch);
  // Exactly one entry: the name may change only once in a Finish, or the author page would load
  // itself more than once.
  ASSERT_EQ(watch->seen.size(), 1u);
  EXPECT_EQ(watch->seen[0].substr(0, 20), "New|new@example.org|");
  EXPECT_NE(watch->seen[0].find(picture), std::string::npos) << watch->seen[0];
  watch->invalidate();
}

TEST(FillingPage, ThePickersStartAt23OnTheDayAfterOnceTheHourIsPast22) {
  // Seconds and the day of the week stay zero, so the code under test cannot count on either of
  // them.
  auto day = [](int year, int month, int day, int hour, int minute) {
    SYSTEMTIME t{};
    t.wYear = WORD(year), t.wMonth = WORD(month), t.wDay = WORD(day), t.wHour = WORD(hour), t.wMinute = WORD(minute);
    return t;
  };
  // The border lies between 22:59, which keeps the day, and 23:00, which moves on to the next. The
  // other rows carry that step over the end of a year and into the 29th of February of a leap
  // year.
  struct Case {
    SYSTEMTIME now;
    const char* date;
  } cases[] = {
      {day(2026, 12, 18, 23, 30), "2026-12-19"}, {day(2026, 12, 18, 22, 30), "2026-12-18"},
      {day(2026, 12, 18, 22, 59), "2026-12-18"}, {day(2026, 12, 31, 23, 0), "2027-01-01"},
      {day(2028, 2, 28, 23, 59), "2028-02-29"},  {day(2026, 12, 18, 0, 0), "2026-12-18"},
  };
  for (const Case& c : cases) {
    SYSTEMTIME date{}, time{};
    CPropPageFilling::StartMoment(c.now, c.now, date, time);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.wYear, date.wMonth, date.wDay);
    EXPECT_STREQ(text, c.date) << c.now.wHour << ":" << c.now.wMinute;
    // Hour, minute and second as one number: 23:00:00 whatever the present hour, even at midnight,
    // when the date stays the same.
    EXPECT_EQ(time.wHour * 10000 + time.wMinute * 100 + time.wSecond, 230000);
  }
  const CTime moment = CPropPageFilling::ChosenMoment(day(2026, 12, 18, 0, 0), day(1999, 1, 1, 23, 15));
  EXPECT_EQ(std::string(moment.Format("%Y-%m-%d %H:%M")), "2026-12-18 23:15") << "the day of one, the hour of the other";
}

// The filling page, built by the driver's factory: the depth goes through its up-down from 1 to 10 and is refused
// outside; a moment one minute past keeps the user on the page with no box, one to come is stored.
TEST_F(AuthorPage, TheFillingPageRefusesADepthOutsideItsRangeAndAMomentPast) {
  CPropSheetTavu sheet("Test");
  sheet.m_nWizardKind = CPropSheetTavu::KIND_CREATE;
  CPropPageFilling page(&sheet);
  // Next needs a page to go to. With this second one, a refusal and an accepted step can be told
  // apart by the page that is active afterwards.
  CPropPageIndirect second(146, &sheet);
  sheet.AddWizardPage(&page);
  sheet.AddWizardPage(&second);
  sheet.SetWizardMode();
  std::vector<std::string> steps;
  run(sheet, [&](HWND hwnd) {
    HWND edit = ::GetDlgItem(page.m_hWnd, CPropPageFilling::IDC_DEPTH);
    EXPECT_EQ(text(page.m_hWnd, CPropPageFilling::IDC_DEPTH), "1");
    EXPECT_FALSE(::IsWindowEnabled(page.m_date.m_hWnd)) << "the pickers wait for the third option";
    ::CheckDlgButton(page.m_hWnd, CPropPageFilling::IDC_OPTION3, BST_CHECKED);
    ::SendMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(CPropPageFilling::IDC_OPTION3, BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(page.m_hWnd, CPropPageFilling::IDC_OPTION3)));
    // Setting the check mark in code sends no click, so the WM_COMMAND above is what makes the
    // page enable its pickers.
    EXPECT_TRUE(::IsWindowEnabled(page.m_date.m_hWnd));
    SYSTEMTIME time{};
    page.m_time.GetTime(&time);
    EXPECT_EQ(time.wHour * 100 + time.wMinute, 2300);
    // Nine steps lead from 1 to 10; the remaining three have to change nothing.
    for (int i = 0; i < 12; ++i) {
      ::SetFocus(edit);
      ::SendMessage(edit, WM_KEYDOWN, VK_UP, 0);
    }
    EXPECT_EQ(text(page.m_hWnd, CPropPageFilling::IDC_DEPTH), "10") << "the up-down stops at 10";
    // The nearest values on either side of the range from 1 to 10. The text is set directly, past
    // the up-down, so the page itself has to refuse it on Next.
    for (const char* depth : {"0", "11"}) {
      ::SetWindowText(edit, depth);
      press(hwnd, ID_WIZNEXT);
      steps.push_back(std::string(depth) + (activeId(sheet) == CPropPageFilling::IDD ? " stays" : " goes"));
    }
    ::SetWindowText(edit, "4");
    // One minute past: stays without a box.
    const CTime past = CTime::GetCurrentTime() - CTimeSpan(0, 0, 1, 0);
    // Both pickers get the same moment, so the date is right even when one minute ago was still
    // yesterday. The depth is valid by now, which leaves the moment as the only reason to stay.
    page.m_date.SetTime(past);
    page.m_time.SetTime(past);
    // Cleared right before the press, so anything recorded afterwards comes from this Next and
    // would be noted as "with a box".
    tomelo::headless::ClearRecorded();
    press(hwnd, ID_WIZNEXT);
    steps.push_back(std::string("past") + (activeId(sheet) == CPropPageFilling::IDD ? " stays" : " goes") +
                    (tomelo::headless::Recorded().empty() ? "" : " with a box"));
    const CTime later = CTime::GetCurrentTime() + CTimeSpan(1, 0, 0, 0);
    page.m_date.SetTime(later);
    page.m_time.SetTime(later);
    ::CheckDlgButton(page.m_hWnd, CPropPageFilling::IDC_OPTION1, BST_UNCHECKED);
    // The first option was unchecked just above without a click message, so its new state can only
    // be picked up when the page is left.
    press(hwnd, ID_WIZNEXT);
    steps.push_back(std::string("later") + (activeId(sheet) == CPropPageFilling::IDD ? " stays" : " goes"));
    // The accepted Next has already written the page's values to the sheet, so they can be checked
    // below although the wizard is cancelled.
    press(hwnd, IDCANCEL);
  });
  EXPECT_EQ(steps, (std::vector<std::string>{"0 stays", "11 stays", "past stays", "later goes"}));
  // The value of the accepted step, not the 11 refused earlier.
  EXPECT_EQ(sheet.m_nFillingDepth, 4);
  EXPECT_EQ(sheet.m_nFillingOption1, 0) << "an option is 1 exactly when its box is checked";
  // The test never touches the second box, so the 1 shows that it starts checked.
  EXPECT_EQ(sheet.m_nFillingOption2, 1);
  EXPECT_EQ(sheet.m_nFillingOption3, 1);
  EXPECT_GT(sheet.m_timeFilling, CTime::GetCurrentTime());
}

}  // namespace
