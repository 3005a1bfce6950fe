// The library's typespecs: names, sizes, pointer and virtual-table offsets of each persistent class, registered in schema order.
#include "Data/TLDataSchema.h"

#include <cstddef>
#include <iterator>

#include "Data/TAnnotation.h"
#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TContent.h"
#include "Data/TContextObject.h"
#include "Data/TDBObject.h"
#include "Data/TDBPtrArray.h"
#include "Data/TDBString.h"
#include "Data/TDBStringArray.h"
#include "Data/TDBStringToPtrHashTable.h"
#include "Data/TDBStringToStringHashTable.h"
#include "Data/TDispatchNode.h"
#include "Data/TGenericContainer.h"
#include "Data/TMediaLibrary.h"
#include "Data/TMedium.h"
#include "Data/TMediumShellLink.h"
#include "Data/TPageNumbering.h"
#include "Data/TPropertyObject.h"
#include "Data/TSubscription.h"
#include "Data/Utils/TVersioningObject.h"
#include "Engine/vaultine.h"

using vl_vlt::vl_basic_typespec;
using vl_vlt::vl_probe_for;
using vl_vlt::vl_ts;

// The layouts are part of the file format: a stored database is read back only by a build
// that lays its classes out the same way, so the 64-bit offsets are checked here.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct TLDataLayouts {
  // Pointer offsets, -1, then virtual-table offsets, -1.
  static constexpr intptr_t kDBObject[] = {offsetof(TDBObject, m_properties), -1, 0, -1};
  // Reads as 8, 16, 24, 32, -1, 0, -1: four pointer fields, the end of that list, one
  // virtual-table pointer at the object's start, the end. The asserts below hold name, values and
  // types to 16, 24 and 32.
  static constexpr intptr_t kPropertyObject[] = {offsetof(TPropertyObject, m_properties),
                                                 offsetof(TPropertyObject, m_name),
                                                 offsetof(TPropertyObject, m_values),
                                                 offsetof(TPropertyObject, m_types),
                                                 -1,
                                                 0,
                                                 -1};
  // The first -1 closes a list with one pointer at offset 0 and the second closes an empty
  // virtual-table list. Because the string is nothing but that pointer, a class that embeds one
  // lists the offset of the string member itself.
  static constexpr intptr_t kString[] = {0, -1, -1};
  static constexpr intptr_t kPtrArray[] = {offsetof(TDBPtrArray, m_pData), -1, 0, -1};
  static constexpr intptr_t kStringArray[] = {offsetof(TDBStringArray, m_pData), -1, 0, -1};
  // The table, its free list and its blocks are each reached through a pointer of their own, so
  // all three are listed. The remaining members of the 48-byte object are not reported as
  // pointers.
  static constexpr intptr_t kPtrMap[] = {offsetof(TDBStringToPtrHashTable, m_pHashTable),
                                         offsetof(TDBStringToPtrHashTable, m_pFreeList),
                                         offsetof(TDBStringToPtrHashTable, m_pBlocks), -1, 0, -1};
  static constexpr intptr_t kStringMap[] = {offsetof(TDBStringToStringHashTable, m_pHashTable),
                                            offsetof(TDBStringToStringHashTable, m_pFreeList),
                                            offsetof(TDBStringToStringHashTable, m_pBlocks), -1, 0, -1};
  // The leading -1 means no pointer fields at all; only the virtual-table pointer at 0 is
  // described.
  static constexpr intptr_t kPageNumbering[] = {-1, 0, -1};
  // Both lists are empty: neither pointers nor a virtual table. A pointer or virtual method added
  // to the class would need an entry here.
  static constexpr intptr_t kVersioningObject[] = {-1, -1};

  // The library's classes: each list repeats its base's pointer fields, then adds its own.
#define TLDATA_OBJECT_PTRS offsetof(TDBObject, m_properties)
// These macros expand to bare comma-separated offsets with no trailing comma, so the place of use
// supplies the next one. They nest as the classes do, and a pointer field added to a base
// therefore needs a change only in that base's macro to reach the lists built on it.
#define TLDATA_NODEREF_PTRS TLDATA_OBJECT_PTRS, offsetof(TDispatchNodeRef, m_dispatchNode)
// m_name is an embedded TDBString whose only content is a pointer at its offset 0, so its own
// offset serves as a pointer offset. The location and the aliased flag are plain values and stay
// out.
#define TLDATA_MEDIUM_PTRS TLDATA_NODEREF_PTRS, offsetof(TMedium, m_parent), offsetof(TMedium, m_name)
// Comes to 8, 24, 32, 40, 48, 56, 64. Offset 16 is skipped because it holds the int m_number,
// padded to eight bytes. m_reserved is listed as well, since it is a pointer field by type.
#define TLDATA_PAGE_PTRS                                                                                  \
  TLDATA_OBJECT_PTRS, offsetof(TPage, m_book), offsetof(TPage, m_title), offsetof(TPage, m_chapter),     \
      offsetof(TPage, m_annotations), offsetof(TPage, m_content), offsetof(TPage, m_reserved)
// Goes from the page's last pointer at 64 straight to m_pages at 80; nothing is listed for the
// eight bytes at 72.
#define TLDATA_CHAPTER_PTRS TLDATA_PAGE_PTRS, offsetof(TChapter, m_pages)
#define TLDATA_ANNOTATION_PTRS \
  TLDATA_OBJECT_PTRS, offsetof(TAnnotation, m_page), offsetof(TAnnotation, m_reserved), offsetof(TAnnotation, m_text)
// Builds on the node reference and not on the medium: a generic container has its own m_parent and
// m_name, so the offsets must be taken from TGenericContainer.
#define TLDATA_CONTAINER_PTRS                                                                              \
  TLDATA_NODEREF_PTRS, offsetof(TGenericContainer, m_parent), offsetof(TGenericContainer, m_name),        \
      offsetof(TGenericContainer, m_children), offsetof(TGenericContainer, m_reservedText)
#define TLDATA_MEDIA_PTRS TLDATA_CONTAINER_PTRS, offsetof(TMediaContainer, m_media), offsetof(TMediaContainer, m_keys)
// Closes the pointer list, names the one virtual-table pointer at offset 0 and closes that list,
// so it has to come last. It fits only classes with a single virtual-table pointer; a second
// polymorphic base would need a longer list.
#define TLDATA_VTBL -1, 0, -1

  static constexpr intptr_t kDispatchNode[] = {TLDATA_OBJECT_PTRS, offsetof(TDispatchNode, m_nodeId),
                                               offsetof(TDispatchNode, m_propertyValue), TLDATA_VTBL};
  // Works out as 8, 16, -1, 0, -1: in a 24-byte object the virtual-table pointer takes 0 and
  // m_properties 8, which leaves 16 for m_dispatchNode.
  static constexpr intptr_t kDispatchNodeRef[] = {TLDATA_NODEREF_PTRS, TLDATA_VTBL};
  // Every word after the virtual-table pointer is a pointer here: 24 bytes of node reference plus
  // five fields of 8 give the 64 bytes asserted below.
  static constexpr intptr_t kContent[] = {TLDATA_NODEREF_PTRS,
                                          offsetof(TContent, m_pages),
                                          offsetof(TContent, m_superContents),
                                          offsetof(TContent, m_subContents),
                                          offsetof(TContent, m_url),
                                          offsetof(TContent, m_mime),
                                          TLDATA_VTBL};
  static constexpr intptr_t kContentsBag[] = {TLDATA_OBJECT_PTRS, offsetof(TContentsBag, m_contents), TLDATA_VTBL};
  static constexpr intptr_t kMedium[] = {TLDATA_MEDIUM_PTRS, TLDATA_VTBL};
  // m_reserved at 48 and m_bookStyle at 80 are left out, so the list has gaps there. The seven
  // fields of 8 bytes, these two slots and the 48 bytes of TMedium add up to 120.
  static constexpr intptr_t kBook[] = {TLDATA_MEDIUM_PTRS,
                                       offsetof(TBook, m_pagesBeforeSummary),
                                       offsetof(TBook, m_summary),
                                       offsetof(TBook, m_index),
                                       offsetof(TBook, m_pages),
                                       offsetof(TBook, m_primaryPage),
                                       offsetof(TBook, m_secondaryPage),
                                       offsetof(TBook, m_selectedPage),
                                       TLDATA_VTBL};
  // An alias extends the medium and not the book, so it has none of the book's page pointers, only
  // the one to the book it stands for.
  static constexpr intptr_t kBookAlias[] = {TLDATA_MEDIUM_PTRS, offsetof(TBookAlias, m_aliasedBook), TLDATA_VTBL};
  // Also used for TDivider, whose added colour is a DWORD and no pointer. The differing sizes, 72
  // and 80, do not matter here because the typespec receives sizeof(T) separately.
  static constexpr intptr_t kPage[] = {TLDATA_PAGE_PTRS, TLDATA_VTBL};
  // Shared with TIndex and TSummary. TIndex is 16 bytes larger than a chapter, and those bytes are
  // not reported as pointers; a pointer field added to either class would call for a list of its
  // own.
  static constexpr intptr_t kChapter[] = {TLDATA_CHAPTER_PTRS, TLDATA_VTBL};
  static constexpr intptr_t kSubscription[] = {TLDATA_OBJECT_PTRS, offsetof(TSubscription, m_page), TLDATA_VTBL};
  // Serves TBookmark, THighlighter and TSticker too. They are 8 to 16 bytes larger than
  // TAnnotation, with nothing listed for the extra bytes.
  static constexpr intptr_t kAnnotation[] = {TLDATA_ANNOTATION_PTRS, TLDATA_VTBL};
  static constexpr intptr_t kKeywordsSticker[] = {TLDATA_ANNOTATION_PTRS, offsetof(TKeywordsSticker, m_keywords),
                                                  TLDATA_VTBL};
  static constexpr intptr_t kKeyword[] = {TLDATA_OBJECT_PTRS, offsetof(TKeyword, m_keyword), TLDATA_VTBL};
  static constexpr intptr_t kAnnotationsBag[] = {TLDATA_OBJECT_PTRS, offsetof(TAnnotationsBag, m_annotations),
                                                 TLDATA_VTBL};
  static constexpr intptr_t kContainer[] = {TLDATA_CONTAINER_PTRS, TLDATA_VTBL};
  // TMediaShelf uses this list as well; its 88 bytes exceed the media container's 80 by one word
  // that is not listed.
  static constexpr intptr_t kMediaContainer[] = {TLDATA_MEDIA_PTRS, TLDATA_VTBL};
  // The library derives from TGenericContainer, so its shelves follow the container's fields
  // directly and it has no m_media or m_keys: 64 + 8 + 8 = 80 bytes.
  static constexpr intptr_t kMediaLibrary[] = {TLDATA_CONTAINER_PTRS, offsetof(TMediaLibrary, m_systemShelf),
                                               offsetof(TMediaLibrary, m_userShelf), TLDATA_VTBL};
  static constexpr intptr_t kContextObject[] = {TLDATA_OBJECT_PTRS, offsetof(TContextObject, m_book), TLDATA_VTBL};
  static constexpr intptr_t kShellLink[] = {TLDATA_OBJECT_PTRS, offsetof(TMediumShellLink, m_medium), TLDATA_VTBL};
  static constexpr intptr_t kShellLinksStore[] = {TLDATA_OBJECT_PTRS, offsetof(TMediumShellLinksStore, m_links),
                                                  TLDATA_VTBL};
#undef TLDATA_OBJECT_PTRS
#undef TLDATA_NODEREF_PTRS
#undef TLDATA_MEDIUM_PTRS
#undef TLDATA_PAGE_PTRS
#undef TLDATA_CHAPTER_PTRS
#undef TLDATA_ANNOTATION_PTRS
#undef TLDATA_CONTAINER_PTRS
#undef TLDATA_MEDIA_PTRS
#undef TLDATA_VTBL

  // The foundation of the lists above: derived classes start after these 16 bytes, so a field
  // added to TDBObject would move theirs. The numbers assume 8-byte pointers, and a 32-bit build
  // stops here at compile time.
  static_assert(sizeof(TDBObject) == 16 && offsetof(TDBObject, m_properties) == 8);
  static_assert(sizeof(TPropertyObject) == 40 && offsetof(TPropertyObject, m_name) == 16 &&
                offsetof(TPropertyObject, m_values) == 24 && offsetof(TPropertyObject, m_types) == 32);
  static_assert(sizeof(TDBString) == 8);
  static_assert(sizeof(TDBPtrArray) == 32 && sizeof(TDBStringArray) == 32);
  static_assert(sizeof(TDBStringToPtrHashTable) == 48 && sizeof(TDBStringToStringHashTable) == 48);
  static_assert(sizeof(TPageNumbering) == 16);
  static_assert(sizeof(TDispatchNode) == 32 && sizeof(TDispatchNodeRef) == 24 && sizeof(TContent) == 64 &&
                sizeof(TContentsBag) == 24);
  // The float fills 40 to 43, the flag sits at 44, and padding brings the size to 48, where
  // TBook's first own field starts.
  static_assert(sizeof(TMedium) == 48 && offsetof(TMedium, m_location) == 40 && offsetof(TMedium, m_aliased) == 44);
  static_assert(sizeof(TBook) == 120 && offsetof(TBook, m_reserved) == 48 && offsetof(TBook, m_bookStyle) == 80 &&
                sizeof(TBookAlias) == 56);
  // An int inserted after m_number would fit in the padding at 20 and leave these checks
  // satisfied, while a new pointer field would break them.
  static_assert(sizeof(TPage) == 72 && offsetof(TPage, m_number) == 16 && offsetof(TPage, m_reserved) == 64);
  static_assert(sizeof(TDivider) == 80 && offsetof(TDivider, m_color) == 72 && sizeof(TChapter) == 88 &&
                offsetof(TChapter, m_pages) == 80 && sizeof(TIndex) == 104 && sizeof(TSummary) == 88 &&
                sizeof(TSubscription) == 24);
  static_assert(sizeof(TAnnotation) == 48 && offsetof(TAnnotation, m_color) == 32 && sizeof(TBookmark) == 56 &&
                sizeof(THighlighter) == 56 && sizeof(TSticker) == 64 && sizeof(TKeywordsSticker) == 72 &&
                sizeof(TKeyword) == 24 && sizeof(TAnnotationsBag) == 24);
  static_assert(sizeof(TGenericContainer) == 64 && offsetof(TGenericContainer, m_location) == 44 &&
                sizeof(TMediaCase) == 64 && sizeof(TMediaContainer) == 80 && sizeof(TMediaShelf) == 88 &&
                sizeof(TMediaLibrary) == 80);
  static_assert(sizeof(TContextObject) == 40 && offsetof(TContextObject, m_online) == 24 &&
                sizeof(TMediumShellLink) == 24 && sizeof(TMediumShellLinksStore) == 24);
  static_assert(sizeof(TVersioningObject) == 32);
};

// The probe constructs an instance that allocates nothing.
template <class T>
vl_vlt::vl_probe probeOf() {
  // The storage passed in must be large enough and aligned for T. The tag constructor bypasses the
  // default one, which for TMediaLibrary would create shelves and books, and the destructor then
  // runs on an object whose pointers are still null. The global placement form ignores any
  // operator new the class declares.
  return {[](void* where) { ::new (where) T(TDBProbeTag{}); }, [](void* where) { static_cast<T*>(where)->~T(); }};
}

// #T turns the class name into the typespec's name, so renaming a class also changes the name it
// is registered under. The layout is given without its scope, which the macro adds.
#define TLDATA_TYPESPEC(T, layout, probe) \
  template <>                             \
  vl_basic_typespec vl_ts<T>::the_instance{#T, sizeof(T), TLDataLayouts::layout, probe};

// The order of these definitions does not decide registration; kSchema does. The collections and
// TPageNumbering use the engine's own probe, the object classes use probeOf, and the two types
// without a virtual table, TDBString and TVersioningObject, get an empty one.
TLDATA_TYPESPEC(TDBStringArray, kStringArray, vl_probe_for<TDBStringArray>())
TLDATA_TYPESPEC(TDBPtrArray, kPtrArray, vl_probe_for<TDBPtrArray>())
TLDATA_TYPESPEC(TPageNumbering, kPageNumbering, vl_probe_for<TPageNumbering>())
TLDATA_TYPESPEC(TDBStringToPtrHashTable, kPtrMap, vl_probe_for<TDBStringToPtrHashTable>())
TLDATA_TYPESPEC(TPropertyObject, kPropertyObject, probeOf<TPropertyObject>())
TLDATA_TYPESPEC(TDBObject, kDBObject, probeOf<TDBObject>())
TLDATA_TYPESPEC(TDBStringToStringHashTable, kStringMap, vl_probe_for<TDBStringToStringHashTable>())
TLDATA_TYPESPEC(TDBString, kString, {})
TLDATA_TYPESPEC(TMedium, kMedium, probeOf<TMedium>())
TLDATA_TYPESPEC(TDispatchNode, kDispatchNode, probeOf<TDispatchNode>())
TLDATA_TYPESPEC(TDispatchNodeRef, kDispatchNodeRef, probeOf<TDispatchNodeRef>())
TLDATA_TYPESPEC(TGenericContainer, kContainer, probeOf<TGenericContainer>())
TLDATA_TYPESPEC(TMediaContainer, kMediaContainer, probeOf<TMediaContainer>())
TLDATA_TYPESPEC(TSummary, kChapter, probeOf<TSummary>())
TLDATA_TYPESPEC(TBook, kBook, probeOf<TBook>())
TLDATA_TYPESPEC(TPage, kPage, probeOf<TPage>())
TLDATA_TYPESPEC(TIndex, kChapter, probeOf<TIndex>())
TLDATA_TYPESPEC(TChapter, kChapter, probeOf<TChapter>())
TLDATA_TYPESPEC(TDivider, kPage, probeOf<TDivider>())
TLDATA_TYPESPEC(TSubscription, kSubscription, probeOf<TSubscription>())
TLDATA_TYPESPEC(TContent, kContent, probeOf<TContent>())
TLDATA_TYPESPEC(TBookAlias, kBookAlias, probeOf<TBookAlias>())
TLDATA_TYPESPEC(TAnnotation, kAnnotation, probeOf<TAnnotation>())
TLDATA_TYPESPEC(TAnnotationsBag, kAnnotationsBag, probeOf<TAnnotationsBag>())
TLDATA_TYPESPEC(TBookmark, kAnnotation, probeOf<TBookmark>())
TLDATA_TYPESPEC(TKeyword, kKeyword, probeOf<TKeyword>())
TLDATA_TYPESPEC(TSticker, kAnnotation, probeOf<TSticker>())
TLDATA_TYPESPEC(TKeywordsSticker, kKeywordsSticker, probeOf<TKeywordsSticker>())
TLDATA_TYPESPEC(THighlighter, kAnnotation, probeOf<THighlighter>())
TLDATA_TYPESPEC(TContentsBag, kContentsBag, probeOf<TContentsBag>())
TLDATA_TYPESPEC(TMediaCase, kContainer, probeOf<TMediaCase>())
TLDATA_TYPESPEC(TMediaShelf, kMediaContainer, probeOf<TMediaShelf>())
TLDATA_TYPESPEC(TMediaLibrary, kMediaLibrary, probeOf<TMediaLibrary>())
TLDATA_TYPESPEC(TContextObject, kContextObject, probeOf<TContextObject>())
TLDATA_TYPESPEC(TMediumShellLinksStore, kShellLinksStore, probeOf<TMediumShellLinksStore>())
TLDATA_TYPESPEC(TMediumShellLink, kShellLink, probeOf<TMediumShellLink>())
TLDATA_TYPESPEC(TVersioningObject, kVersioningObject, {})
#undef TLDATA_TYPESPEC

namespace {

// The schema's registration order.
vl_basic_typespec* const kSchema[] = {
    &vl_ts<TDBStringArray>::the_instance,
    &vl_ts<TDBPtrArray>::the_instance,
    &vl_ts<TPageNumbering>::the_instance,
    &vl_ts<TDBStringToPtrHashTable>::the_instance,
    &vl_ts<TPropertyObject>::the_instance,
    &vl_ts<TDBObject>::the_instance,
    &vl_ts<TDBStringToStringHashTable>::the_instance,
    &vl_ts<TDBString>::the_instance,
    &vl_ts<TMedium>::the_instance,
    &vl_ts<TDispatchNode>::the_instance,
    &vl_ts<TDispatchNodeRef>::the_instance,
    &vl_ts<TGenericContainer>::the_instance,
    &vl_ts<TMediaContainer>::the_instance,
    &vl_ts<TSummary>::the_instance,
    &vl_ts<TBook>::the_instance,
    &vl_ts<TPage>::the_instance,
    &vl_ts<TIndex>::the_instance,
    &vl_ts<TChapter>::the_instance,
    &vl_ts<TDivider>::the_instance,
    &vl_ts<TSubscription>::the_instance,
    &vl_ts<TContent>::the_instance,
    &vl_ts<TBookAlias>::the_instance,
    &vl_ts<TAnnotation>::the_instance,
    &vl_ts<TAnnotationsBag>::the_instance,
    &vl_ts<TBookmark>::the_instance,
    &vl_ts<TKeyword>::the_instance,
    &vl_ts<TSticker>::the_instance,
    &vl_ts<TKeywordsSticker>::the_instance,
    &vl_ts<THighlighter>::the_instance,
    &vl_ts<TContentsBag>::the_instance,
    &vl_ts<TMediaCase>::the_instance,
    &vl_ts<TMediaShelf>::the_instance,
    &vl_ts<TMediaLibrary>::the_instance,
    &vl_ts<TContextObject>::the_instance,
    &vl_ts<TMediumShellLinksStore>::the_instance,
    &vl_ts<TMediumShellLink>::the_instance,
    &vl_ts<TVersioningObject>::the_instance,  // the last of the schema
};

// The first gRegistered entries of kSchema are registered and the rest are not; it runs from 0 to
// 37.
size_t gRegistered = 0;

}  // namespace

void tldata::registerSchema() {
  // The count goes up only after initialize returns. If the sixth type throws, the count stays at
  // 5, so a later call resumes with that type and removeSchema undoes just the first five. With
  // the full schema registered the loop body does not run.
  for (; gRegistered < std::size(kSchema); ++gRegistered) kSchema[gRegistered]->initialize();
}

void tldata::removeSchema() {
  // The count is one past the last registered type, hence the - 1: from 37 it starts with entry
  // 36, TVersioningObject, and ends with entry 0. At 0 nothing happens, and registerSchema can
  // then start over from the beginning.
  for (; gRegistered > 0; --gRegistered) vl_vlt::vaultine::deregister_type(kSchema[gRegistered - 1]);
}
