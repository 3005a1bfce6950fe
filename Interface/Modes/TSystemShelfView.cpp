// The panel's two shelves as plain windows that count their fills.
#include "Interface/Modes/TSystemShelfView.h"

IMPLEMENT_DYNAMIC(TSystemShelfView, TWnd)
IMPLEMENT_DYNAMIC(TSystemShelf, TSystemShelfView)
IMPLEMENT_DYNAMIC(TLastBooksShelf, TSystemShelfView)
