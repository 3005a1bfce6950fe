// What the library steps of the start-up share: the fixed structure of a library, its system pages and the helpers that find them.
#pragma once
#include "Data/Models/TModelPtr.h"
#include "Platform/Mfc/CString.h"
#include "Resources/ResourceIds.h"

class TBookModel;
class TMediaLibraryModel;
class TPageModel;

namespace tomelo::main {

inline constexpr int kCaseCount = 3;
inline constexpr int kShelfCount = 5;

struct PreferencePage {
  const char* identifier;
  UINT title;
};
// The preference pages in the order a new library receives them; the first one is the author's.
inline constexpr PreferencePage kPreferencePages[] = {
    {"authorPref", IDS_AUTHOR_PREF_TITLE},   {"documentPathPref", IDS_DOCUMENT_PATH_PREF_TITLE},
    {"stretchPref", IDS_STRETCH_PREF_TITLE}, {"soundPref", IDS_SOUND_PREF_TITLE},
    {"lookPref", IDS_LOOK_PREF_TITLE},       {"languagePref", IDS_LANGUAGE_PREF_TITLE}};
// The pages retitled after the author's page, in that order.
inline constexpr PreferencePage kPreferencePagesByRefresh[] = {
    {"lookPref", IDS_LOOK_PREF_TITLE},       {"languagePref", IDS_LANGUAGE_PREF_TITLE},
    {"stretchPref", IDS_STRETCH_PREF_TITLE}, {"soundPref", IDS_SOUND_PREF_TITLE},
    {"documentPathPref", IDS_DOCUMENT_PATH_PREF_TITLE}};
inline constexpr char kSearchPage[] = "searchWeb";
inline constexpr char kTrashChapter[] = "trashChapter";

// The internal page of the system pages: a new library is given the first form, a refresh points to the second.
inline constexpr char kFirstContentPageFormat[] = "internal://neutral/%1!d!";
inline constexpr char kRefreshPageFormat[] = "pelinor:internal://neutral/%1!d!";
CString neutralPageUrl(const char* format);

// The library's model, null when the database has none.
TModelPtr<TMediaLibraryModel> libraryModel();
// A system book when it exists and is a book.
TModelPtr<TBookModel> systemBook(TMediaLibraryModel* library, int kind);
// The page of a book with that identifier, or null.
TModelPtr<TPageModel> pageOf(TBookModel* book, const char* identifier);

}  // namespace tomelo::main
