// Tells the end-to-end table what a backup stamp must read on this machine,
// as Windows itself writes dates and times, so that the regional-settings
// cases expect what the user's settings give here, under wine as on Windows:
//
//   locale_probe.exe SECONDS
//
// prints the ANSI code page on the first line, then one line for each of
// the SECONDS seconds from now on: the local date by the short date pattern
// (LOCALE_SSHORTDATE, a "/" in it standing for LOCALE_SDATE) followed
// directly by the time of day in the long time form the settings compose
// (LOCALE_ITIME, LOCALE_ITLZERO, LOCALE_ITIMEMARKPOSN, LOCALE_STIME and the
// designators).  The texts are GetDateFormatA's and GetTimeFormatA's for the
// thread's locale, in its ANSI bytes; ":" and "." are still in them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string LocaleText(LCTYPE item, const char* fallback) {
  char buffer[256];
  int length = GetLocaleInfoA(GetThreadLocale(), item, buffer, sizeof buffer);
  if (length <= 0) return fallback;
  return std::string(buffer, static_cast<std::size_t>(length - 1));
}

bool LocaleFlag(LCTYPE item) {
  return std::strtol(LocaleText(item, "0").c_str(), nullptr, 10) != 0;
}

// A separator of more than one character is not used: the default stands.
std::string Separator(LCTYPE item, const char* fallback) {
  std::string separator = LocaleText(item, fallback);
  return separator.size() == 1 ? separator : fallback;
}

// `text` as a quoted literal of a Windows date or time picture.
std::string Quoted(const std::string& text) {
  return text == "'" ? "''" : "'" + text + "'";
}

// The short date pattern with each "/" outside quotes made the date
// separator.
std::string DatePicture() {
  std::string pattern = LocaleText(LOCALE_SSHORTDATE, "M/d/yy");
  std::string separator = Quoted(Separator(LOCALE_SDATE, "/"));
  std::string picture;
  bool quoted = false;
  for (char byte : pattern) {
    if (byte == '\'') quoted = !quoted;
    picture += byte == '/' && !quoted ? separator : std::string(1, byte);
  }
  return picture;
}

// The long time as the clock, the hour's leading zero and the designator's
// place give it; the designator follows after a blank unless it comes
// first.
std::string TimePicture() {
  bool twentyFourHours = LocaleFlag(LOCALE_ITIME);
  bool leadingZero = LocaleFlag(LOCALE_ITLZERO);
  std::string separator = Quoted(Separator(LOCALE_STIME, ":"));
  std::string hour = twentyFourHours ? "H" : "h";
  if (leadingZero) hour += hour;
  std::string picture = hour + separator + "mm" + separator + "ss";
  if (twentyFourHours) return picture;
  return LocaleFlag(LOCALE_ITIMEMARKPOSN) ? "tt " + picture : picture + " tt";
}

SYSTEMTIME SecondsLater(const SYSTEMTIME& start, int seconds) {
  FILETIME file;
  SystemTimeToFileTime(&start, &file);
  ULARGE_INTEGER ticks;
  ticks.LowPart = file.dwLowDateTime;
  ticks.HighPart = file.dwHighDateTime;
  ticks.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000ULL;
  file.dwLowDateTime = ticks.LowPart;
  file.dwHighDateTime = ticks.HighPart;
  SYSTEMTIME later;
  FileTimeToSystemTime(&file, &later);
  return later;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: locale_probe SECONDS\n");
    return 2;
  }
  int seconds = std::atoi(argv[1]);
  std::string datePicture = DatePicture();
  std::string timePicture = TimePicture();
  SYSTEMTIME now;
  GetLocalTime(&now);
  now.wMilliseconds = 0;
  std::printf("%u\n", GetACP());
  for (int i = 0; i < seconds; ++i) {
    SYSTEMTIME moment = SecondsLater(now, i);
    char date[256], time[256];
    if (GetDateFormatA(GetThreadLocale(), 0, &moment, datePicture.c_str(), date,
                       sizeof date) <= 0 ||
        GetTimeFormatA(GetThreadLocale(), 0, &moment, timePicture.c_str(), time,
                       sizeof time) <= 0) {
      std::fprintf(stderr, "locale_probe: cannot format a date or time\n");
      return 1;
    }
    std::printf("%s%s\n", date, time);
  }
  return 0;
}
