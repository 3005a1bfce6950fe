// The engine's programming interface in one include: what the libraries above the engine use.
#pragma once

#include "Engine/Typespec.h"
#include "Engine/process_support.h"
#include "Engine/vaultine.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_database.h"
#include "Engine/vl_err.h"
#include "Engine/vl_new.h"
#include "Engine/vltxn.h"
