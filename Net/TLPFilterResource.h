// Resource numbers of the filter module, shared by its code and its resource script.
#pragma once

#define IDR_FILTER_TEMPLATE 1532
#define IDR_FILTER_ERROR_PAGE 1533
#define IDR_FILTER_REGISTRY 1534
// The page of the resource packs shown for a document that cannot be converted.
#define IDR_PACK_NOT_SUPPORTED_PAGE 10001

