#pragma once

#include "vekcore/Config.h"
#include "vekcore/Debug.h"
#include "vekcore/Export.h"
#include "vekcore/FaderTranslator.h"
#include "vekcore/HighPrecisionTime.h"
#include "vekcore/PropList.h"
#include "vekcore/SmallBlockAllocator.h"
#include "vekcore/Strings.h"
