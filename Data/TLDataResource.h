// Identifiers of the resources in TLData's own file.
#pragma once

// The schema version of the library database that this build writes and expects.
#define IDS_DB_SCHEMA_VERSION 59000
