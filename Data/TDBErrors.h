// The code pairs the data library raises, and the exception built from a caught engine failure.
#pragma once
#include "Os/Utils/TException.h"

namespace vl_vlt {
class vl_err;
}

// Families: database and persistent-object failures, refused arguments.
inline constexpr int DB_ERROR_FAMILY = 2000;
inline constexpr int ARG_ERROR_FAMILY = 1000;

inline constexpr TErrorCode ARG_ERR_BAD_ACCESS{1000, 1001};
// Bad mode of beginTransaction; engine failures of exists, create and touch; creation and
// deletion of persistent objects.
inline constexpr TErrorCode DB_ERR_GENERIC{2000, 2000};
inline constexpr TErrorCode DB_ERR_EXISTS{2000, 2001};
inline constexpr TErrorCode DB_ERR_INITIALIZE{2000, 2002};
inline constexpr TErrorCode DB_ERR_OPEN{2000, 2003};
inline constexpr TErrorCode DB_ERR_CLOSE{2000, 2004};
inline constexpr TErrorCode DB_ERR_BEGIN{2000, 2005};
inline constexpr TErrorCode DB_ERR_COMMIT{2000, 2006};
inline constexpr TErrorCode DB_ERR_ABORT{2000, 2007};
inline constexpr TErrorCode DB_ERR_CREATE_ROOT{2000, 2008};
inline constexpr TErrorCode DB_ERR_FIND_ROOT{2000, 2009};
inline constexpr TErrorCode DB_ERR_DESTROY_ROOT{2000, 2010};
inline constexpr TErrorCode DB_ERR_COPY{2000, 2011};
inline constexpr TErrorCode DB_ERR_LOCKED{2000, 2012};
inline constexpr TErrorCode DB_ERR_DESTROY{2000, 2013};

// The first lines of the texts of failed creations and deletions of persistent objects; the
// engine's report follows after a line break.
inline constexpr char DB_CREATE_OBJECT_ERROR_TEXT[] = "DB_CREATE_OBJECT_IN_SAME_DB_AS - Error during DB instance creation";
inline constexpr char DB_DESTROY_OBJECT_ERROR_TEXT[] = "DB_DESTROY_OBJECT - Error during DB instance deletion";

inline bool isDBFailure(const TException& e) { return e.getFamily() == DB_ERROR_FAMILY; }

// A new exception on the heap whose text is the engine's report, after `heading` and a line
// break when a heading is given. The thrower hands it over and never touches it again.
TException* makeDBException(const vl_vlt::vl_err& error, const TErrorCode& pair, const char* heading = nullptr);
