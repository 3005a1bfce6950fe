// The book wizards' driver against a real library: the pages of each mode, the provisional book a Cancel removes,
// what a Finish writes, the read password kept as a salted hash, and the style picker's geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TReadPassword.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Interface/Wizard/PropertyDlg/CBookStylePicker.h"
#include "Interface/Wizard/PropertyDlg/CPropPageBook.h"
#include "tests/Interface/Wizard/WizardSession.h"

namespace {

using wizard::test::WizardSession;

// The wizard calls in these tests block until their sheet closes, so the work on the sheet is done
// by a callback given to SetDialogDriver, which receives the sheet's handle while the wizard runs.
// The callbacks copy what they see into locals of the test, and those are checked once the wizard
// call has returned. The helpers here read a book's protection back from its model and reach the
// controls and pages of the open sheet.
class Driver : public WizardSession {
 protected:
  // Both results are set before the lookup, so a book without security properties gives an empty
  // string and false rather than whatever the caller's flag held before.
  static CString stored(TBookModel* book, bool& isProtected) {
    CString value;
    isProtected = false;
    TModelPtr<TPropertyObjectModel> security;
    security.Attach(book->getProperty(TContextModel::kSecurityProperties));
    if (security) {
      security->getBool(TContextModel::kReadProtectedField, isProtected);
      security->getString(TContextModel::kReadPasswordField, value);
    }
    return value;
  }
  static void setText(HWND page, int id, const char* text) { ::SetDlgItemText(page, id, text); }
  // FromHandlePermanent gives only a window object that already belongs to the handle, and the
  // cast gives null for any other kind of dialog. The loop's test of wnd then leaves the list
  // empty instead of failing.
  static std::vector<UINT> pageIds(HWND sheet) {
    std::vector<UINT> ids;
    auto* wnd = dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(sheet));
    for (int i = 0; wnd && i < wnd->GetPageCount(); ++i) ids.push_back(wnd->GetPageAt(i)->GetTemplateId());
    return ids;
  }
};

TEST(ReadPassword, IsStoredAsASaltedHashThatOnlyTheSamePasswordMatches) {
  const CString a = TReadPassword::hash("open sesame"), b = TReadPassword::hash("open sesame");
  ASSERT_FALSE(a.IsEmpty());
  // With a start position of 0, rfind can only match at the very beginning, so this is a test for
  // the prefix.
  EXPECT_EQ(std::string(a).rfind("pbkdf2-sha256$100000$", 0), 0u) << static_cast<LPCSTR>(a);
  EXPECT_EQ(std::string(a).find("open sesame"), std::string::npos);
  EXPECT_NE(a, b) << "each hash has a salt of its own";
  // A stored value without the hash's form is compared as clear text, exactly: a different case or
  // a trailing space is refused. The last row begins like a hash but was not made by hash(), and
  // must not match. The pointers into a and b stay valid because both strings outlive the table.
  struct Case {
    const char* stored;
    const char* typed;
    bool matches;
  } cases[] = {
      {a, "open sesame", true},  {b, "open sesame", true}, {a, "Open sesame", false}, {a, "", false},
      {"secret", "secret", true}, {"secret", "Secret", false}, {"secret", "secret ", false},
      {"pbkdf2-sha256$1$zz$00", "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TReadPassword::matches(c.stored, c.typed), c.matches) << c.stored << " " << c.typed;
  EXPECT_TRUE(TReadPassword::isHashed(a));
  EXPECT_FALSE(TReadPassword::isHashed("secret"));
}

TEST(StylePicker, ThePicturesTakeTheLargestHeightThatLeavesTheirGaps) {
  // One scale serves all pictures and they stand on a common bottom line. In the first row the
  // tallest style, 100, is brought to 50, so the widths are 20, 25 and 30; the 125 left over make
  // four gaps of 31, and the 80 high style starts at 10. In the second row the width decides:
  // three gaps of 2 leave 94, or 47 a picture, which height 95 gives and 96 would exceed. In the
  // third, a width of 3 cannot hold even the gaps, so there are no places.
  struct Case {
    int width, height;
    std::vector<CSize> styles;
    std::vector<CRect> places;
  } cases[] = {
      {200, 50, {{40, 80}, {50, 100}, {60, 100}}, {{31, 10, 51, 50}, {82, 0, 107, 50}, {138, 0, 168, 50}}},
      {100, 100, {{50, 100}, {50, 100}}, {{2, 5, 49, 100}, {51, 5, 98, 100}}},
      {3, 50, {{50, 100}, {50, 100}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<CRect> places;
    EXPECT_EQ(CBookStylePicker::FitPictures(c.width, c.height, c.styles, 2, places), !c.places.empty());
    // Fatal on purpose: the loop below indexes the expected places by the size of the computed
    // ones.
    ASSERT_EQ(places.size(), c.places.size()) << c.width;
    for (size_t i = 0; i < places.size(); ++i) EXPECT_TRUE(places[i] == c.places[i]) << c.width << " " << i;
  }
}

TEST_F(Driver, EachModeHasThePagesOfItsRowThatTheProgramBuilds) {
  struct Case {
    int mode;
    std::vector<int> pages;
  } cases[] = {
      {TCreateBookWizard::MODE_SCRATCH, {0, 4, 5, 6, 19, 20}},
      {TCreateBookWizard::MODE_IMPORT, {0, 1, 2, 3, 4, 5, 6, 19, 20}},
      {TCreateBookWizard::MODE_EXPORT, {0, 8, 10, 19, 20}},
      {TCreateBookWizard::MODE_PROPERTIES, {0, 4, 5, 19}},
      {TCreateBookWizard::MODE_SEND, {0, 8, 9, 19, 20}},
      {TCreateBookWizard::MODE_PUBLISH, {0, 12, 13, 14, 15, 16, 17, 18}},
  };
  for (const Case& c : cases) {
    // A zero in the mode's row of the table marks a page that belongs to the mode; any other value
    // leaves it out. The numbers collected are page indices, not the dialog template ids that
    // pageIds returns.
    std::vector<int> pages;
    for (int i = 0; i < TCreateBookWizard::PAGE_COUNT; ++i)
      if (TCreateBookWizard::m_tabUcExistingPage[c.mode][i] == 0) pages.push_back(i);
    EXPECT_EQ(pages, c.pages) << c.mode;
  }
  // The expected list names each index from 0 to 20, so a page added to the wizard has to be added
  // here too.
  std::vector<int> built;
  for (int i = 0; i < TCreateBookWizard::PAGE_COUNT; ++i)
    if (TCreateBookWizard::IsPageBuilt(i)) built.push_back(i);
  EXPECT_EQ(built, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

TEST_F(Driver, ACancelledNewBookLeavesNothingBehindAndAFinishedOneStandsOnAShelfWithItsName) {
  // The library may hold books already, so the counts below are compared with this one and not
  // with fixed numbers.
  const size_t before = booksOnShelves().size();
  std::vector<UINT> ids;
  size_t during = 0;
  tomelo::gui::SetDialogDriver([&](HWND sheet) {
    ids = pageIds(sheet);
    // Counted before the Cancel, because the provisional book is gone from the shelves afterwards.
    during = booksOnShelves().size();
    press(sheet, IDCANCEL);
  });
  EXPECT_FALSE(TCreateBookWizard().createBookFromScratch());
  // Six templates for the six pages of MODE_SCRATCH, in the order of their indices: index 0 is
  // template 145 and index 20 is template 138.
  EXPECT_EQ(ids, (std::vector<UINT>{145, 143, 142, 140, 146, 138}));
  EXPECT_EQ(during, before + 1) << "the provisional book stands on a shelf while the wizard runs";
  EXPECT_EQ(booksOnShelves().size(), before);

  tomelo::gui::SetDialogDriver([&](HWND sheet) {
    press(sheet, ID_WIZNEXT);
    // Asked for only after Next, since the handle wanted is that of the page now showing, the one
    // with the name edit.
    HWND page = activePage(sheet);
    setText(page, CPropPageBook::IDC_NAME, "Atlas");
    press(sheet, ID_WIZFINISH);
  });
  EXPECT_TRUE(TCreateBookWizard().createBookFromScratch());
  tomelo::gui::SetDialogDriver(nullptr);
  const auto after = booksOnShelves();
  ASSERT_EQ(after.size(), before + 1);
  // Starting from the last book keeps the pointer valid when no book has the name; the next check
  // then reports the wrong name instead of the test crashing.
  TBookModel* made = after.back();
  for (TBookModel* book : after)
    if (book->getName() == "Atlas") made = book;
  EXPECT_EQ(std::string(made->getName()), "Atlas");
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(made->getDefaultProperty(false));
  bool inWizard = false;
  // The result of getBool counts here, not the value it reads, and a book without default
  // properties passes as well.
  EXPECT_FALSE(defaults && defaults->getBool("InWizard", inWizard)) << "the mark of the provisional book is gone";
}

// The password typed on the book page is stored hashed; the properties wizard never shows it, keeps it when its
// edits stay empty, and hashes a clear password of an older library on that change.
TEST_F(Driver, TheReadPasswordIsStoredHashedNeverShownAndAnOlderClearOneIsHashedOnTheNextChange) {
  tomelo::gui::SetDialogDriver([&](HWND sheet) {
    press(sheet, ID_WIZNEXT);
    HWND page = activePage(sheet);
    // CheckDlgButton changes the box without notifying the page, so the click is reported by hand
    // with a WM_COMMAND, as the button itself would send it.
    setText(page, CPropPageBook::IDC_NAME, "Vault");
    ::CheckDlgButton(page, CPropPageBook::IDC_PROTECT, BST_CHECKED);
    ::SendMessage(page, WM_COMMAND, MAKEWPARAM(CPropPageBook::IDC_PROTECT, BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(page, CPropPageBook::IDC_PROTECT)));
    setText(page, CPropPageBook::IDC_PASSWORD, "open sesame");
    setText(page, CPropPageBook::IDC_CONFIRM, "open sesame");
    press(sheet, ID_WIZFINISH);
  });
  ASSERT_TRUE(TCreateBookWizard().createBookFromScratch());
  TBookModel* vault = nullptr;
  for (TBookModel* book : booksOnShelves())
    if (book->getName() == "Vault") vault = book;
  ASSERT_NE(vault, nullptr);
  bool isProtected = false;
  const CString hashed = stored(vault, isProtected);
  EXPECT_TRUE(isProtected);
  EXPECT_TRUE(TReadPassword::isHashed(hashed)) << static_cast<LPCSTR>(hashed);
  EXPECT_TRUE(TReadPassword::matches(hashed, "open sesame"));

  // The properties wizard: the edits start empty, and a Finish with them empty keeps the hash as it is.
  std::string shown;
  tomelo::gui::SetDialogDriver([&](HWND sheet) {
    press(sheet, ID_WIZNEXT);
    HWND page = activePage(sheet);
    // The three states are joined into one string: two empty edits and a checked box give "||on".
    shown = text(page, CPropPageBook::IDC_PASSWORD) + "|" + text(page, CPropPageBook::IDC_CONFIRM) + "|" +
            (::IsDlgButtonChecked(page, CPropPageBook::IDC_PROTECT) ? "on" : "off");
    press(sheet, ID_WIZFINISH);
  });
  EXPECT_TRUE(TCreateBookWizard().changeBookProperties(vault));
  EXPECT_EQ(shown, "||on");
  // Equal text shows that the password was not hashed again, for a second hash of the same
  // password would carry another salt and differ.
  EXPECT_EQ(stored(vault, isProtected), hashed);

  // A clear password written by an older library.
  {
    // The block ends the transaction before the next wizard opens the book.
    tldata::UpdateTransaction transaction;
    TModelPtr<TPropertyObjectModel> security;
    security.Attach(vault->getProperty(TContextModel::kSecurityProperties));
    security->putString(TContextModel::kReadPasswordField, "old secret");
    transaction.commit();
  }
  // The driver of the previous run is still set, so this wizard too is finished with both password
  // edits empty. The difference lies only in the stored value, which is now clear text and
  // therefore gets hashed.
  EXPECT_TRUE(TCreateBookWizard().changeBookProperties(vault));
  const CString upgraded = stored(vault, isProtected);
  EXPECT_TRUE(TReadPassword::isHashed(upgraded)) << static_cast<LPCSTR>(upgraded);
  EXPECT_TRUE(TReadPassword::matches(upgraded, "old secret"));
  // The driver refers to locals of this test and must not outlive them.
  tomelo::gui::SetDialogDriver(nullptr);
}

}  // namespace
