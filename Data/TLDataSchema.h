// The typespecs of the library's persistent classes (the schema of the library database) and their registration.
#pragma once
#include "Engine/Typespec.h"

// Gives other code access to one typespec object per persistent class and to the pair of functions
// that register and remove them all. Forward declarations are enough, because naming
// vl_ts<T>::the_instance does not need the class's definition, so a user does not pull in the
// class headers. The instances are defined with their names, sizes and layouts in the source file,
// whose own table fixes the registration order. Registration comes before the typespecs are used
// to allocate, and removal comes after the last use.
class TDBObject;
class TDBPtrArray;
class TDBString;
class TDBStringArray;
class TDBStringToPtrHashTable;
class TDBStringToStringHashTable;
class TPageNumbering;
class TPropertyObject;
class TAnnotation;
class TAnnotationsBag;
class TBook;
class TBookAlias;
class TBookmark;
class TChapter;
class TContent;
class TContentsBag;
class TContextObject;
class TDispatchNode;
class TDispatchNodeRef;
class TDivider;
class TGenericContainer;
class THighlighter;
class TIndex;
class TKeyword;
class TKeywordsSticker;
class TMediaCase;
class TMediaContainer;
class TMediaLibrary;
class TMediaShelf;
class TMedium;
class TMediumShellLink;
class TMediumShellLinksStore;
class TPage;
class TSticker;
class TSubscription;
class TSummary;
class TVersioningObject;

// Each defined once in TLDataSchema.cpp; code that allocates a T takes
// vl_typespec::get_internal(vl_ts<T>::the_instance).
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBStringArray>::the_instance;
// With no initializer these lines are declarations, not definitions. C++ requires an explicit
// specialization to be declared before the first use that would instantiate the general template,
// in every source file that has such a use; including this header first meets that.
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBPtrArray>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TPageNumbering>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBStringToPtrHashTable>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TPropertyObject>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBObject>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBStringToStringHashTable>::the_instance;
// The string has a typespec of its own although it is also embedded in other classes, such as
// TMedium's name, where its pointer is covered by the enclosing class's layout.
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBString>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TMedium>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDispatchNode>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDispatchNodeRef>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TGenericContainer>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TMediaContainer>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TSummary>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TBook>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TPage>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TIndex>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TChapter>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDivider>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TSubscription>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TContent>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TBookAlias>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TAnnotation>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TAnnotationsBag>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TBookmark>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TKeyword>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TSticker>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TKeywordsSticker>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<THighlighter>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TContentsBag>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TMediaCase>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TMediaShelf>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TMediaLibrary>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TContextObject>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TMediumShellLinksStore>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TMediumShellLink>::the_instance;
// A new persistent class needs a forward declaration and a line here, and in the source file a
// layout, a definition and an entry in kSchema. A class left out of kSchema would still compile
// and link but would not be registered by registerSchema.
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TVersioningObject>::the_instance;

namespace tldata {
// Registers the typespecs in the schema's order; a second call changes nothing.
void registerSchema();
// Removes them in the reverse order.
void removeSchema();
}  // namespace tldata
