// What may be done with a book, a chapter or a page: protection against changes, system books and the page's behaviour bits.
#pragma once
#include "Platform/Win32/WinTypes.h"

class TBookModel;
class TObjectModel;
class TPageModel;
class TPropertyObjectModel;

// Behaviour bits of a page or chapter (the "Behaviour" field of its default property object).
inline constexpr LONG PAGE_NOT_REMOVABLE = 0x4;
inline constexpr LONG PAGE_NOT_COPYABLE = 0x8;
inline constexpr LONG PAGE_NOT_MOVABLE = 0x10;
inline constexpr LONG PAGE_NOT_STRETCHABLE = 0x20;
inline constexpr LONG PAGE_CONFIRM_REFRESH = 0x40;
inline constexpr LONG PAGE_USER_TITLE = 0x1000;
// What the database layer gives a book's author page, index and summary.
inline constexpr LONG PAGE_SPECIAL_BEHAVIOUR = 0x101C;

// Each of these only reads or writes fields through the models, whose operations hold their
// own transactions; a missing object or field gives the neutral answer (everything allowed,
// not protected, not a system book). Models are held only for the call.
LONG getPageBehaviour(TObjectModel* model);
// Bits are only ever added; the value is written back also when it did not change. E_FAIL,
// writing nothing, when the default property object cannot be had.
HRESULT addPageBehaviour(TObjectModel* model, LONG flags);
bool isPageMovable(TObjectModel* model);
bool isPageCopyable(TObjectModel* model);
// False for every page of a protected book, whatever its bits.
bool isPageRemovable(TPageModel* page);
bool isPageStretchable(TObjectModel* model);
bool hasUserTitle(TObjectModel* model);
bool hasSpecialPageBehaviour(TObjectModel* model);
// Never creates the "Security Properties" object.
bool isModifyProtected(TObjectModel* model);
bool isSystemBook(TObjectModel* model);
bool isBookModifiable(TBookModel* book);
// S_OK with the book's "Security Properties" (one reference for the caller), E_FAIL without.
HRESULT getSecurityProperties(TObjectModel* model, TPropertyObjectModel** out);
