// The branding module's type library: its identity, its classes and the interfaces it describes.
#pragma once

#include "Branding/SysWorksIds.h"
#include "Os/Utils/IBrandingInfo.h"
#include "Platform/Com/DispatchTable.h"

TOMELO_GUID(LIBID_BRANDINGLib, "2ED77911-FE45-11D2-9802-00A024A7D467");
inline constexpr char kBrandingLibName[] = "Sys 1.0 Type Library";

TOMELO_GUID(CLSID_TBrandingViewer, "2ED77920-FE45-11D2-9802-00A024A7D467");
// Described by the library only: the module serves no object of this class.
TOMELO_GUID(CLSID_TBrandingIE, "2ED77922-FE45-11D2-9802-01A024A7D467");
TOMELO_GUID(IID_IBrandingIE, "2ED77921-FE45-11D2-9802-01A024A7D467");

// The type library the class entries of the information object name, as peers read it.
TOMELO_GUID(LIBID_BrandingInfoEntry, "3EDD6A43-1081-11D3-AB6C-881C60B48610");

// The information object's members under the library's names and ids.
const tomelo::com::DispatchTable<IBrandingInfo>& brandingInfoTable();
