// The publisher module's type library: its identity and the dispatch table of its one interface.
#pragma once

#include "BookPress/BookPressIds.h"
#include "Interface/Main/ISimplePublisher.h"
#include "Platform/Com/DispatchTable.h"

TOMELO_GUID(LIBID_BOOKPRESSLib, "5DDD4468-6EBE-11D3-AB6C-9628EC3FD23A");
inline constexpr char kBookPressLibName[] = "BookPress 1.0 Type Library";

const tomelo::com::DispatchTable<ISimplePublisher>& simplePublisherTable();
