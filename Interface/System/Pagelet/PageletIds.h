// Identifiers of the pagelet library's own resources: the type names its pagelet classes are registered with and
// their tool-box pictures.
#pragma once

#define IDS_PAGELET_TYPE 99            // the web-browser pagelet's
#define IDS_CHAPTER_PAGELET_TYPE 1070
#define IDS_INDEX_PAGELET_TYPE 1071
#define IDS_PROPERTY_PAGELET_TYPE 1073
#define IDS_THESAURUS_PAGELET_TYPE 1074

#define IDB_INDEX_PAGELET_TOOLBOX 1
#define IDB_THESAURUS_PAGELET_TOOLBOX 5
