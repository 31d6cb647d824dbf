#include "platform/c_locale_format.h"

bool DatePatternFromCFormat(const std::string&, std::string*, char*) {
  return false;
}
bool TimeSettingsFromCFormat(const std::string&, CTimeSettings*) {
  return false;
}
