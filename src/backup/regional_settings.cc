#include "backup/regional_settings.h"

RegionalSettings DefaultRegionalSettings() { return RegionalSettings(); }
RegionalSettings ReadRegionalSettings() { return DefaultRegionalSettings(); }
