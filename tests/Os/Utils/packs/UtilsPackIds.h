// Identifiers of the resources in the test packs of the core utilities.
#pragma once

#define IDS_IN_BOTH 100             // neutral and English: the neutral pack's wins along the chain
#define IDS_BLOCK_NEIGHBOUR 112     // shares its block with the next one in the neutral pack
#define IDS_MISSING_IN_NEUTRAL 117  // in the English pack only
#define IDS_EMPTY_HERE 120          // empty in the neutral pack, not in the English one
#define IDS_EMPTY_EVERYWHERE 121    // empty in the neutral pack, absent elsewhere
#define IDS_LONG_255 300
#define IDS_LONG_600 301
#define IDS_NOWHERE 999
#define IDM_DESCRIPTION_ONLY 2000   // a message with its description and nothing else

#define IDH_FOLDER_AND_ARGUMENT 500
#define IDH_ARGUMENT_ONLY 501
#define IDH_VERSION 502
#define IDH_PLAIN 503
#define IDI_CHAIN 600
