// Umbrella header of the COM stand-ins: include this where code used the system's COM and automation headers.
#pragma once
#include "Platform/Com/Unknown.h"
#include "Platform/Com/Guid.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/Variant.h"
#include "Platform/Com/SafeArray.h"
#include "Platform/Com/Dispatch.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/Storage.h"
#include "Platform/Com/ErrorInfo.h"
