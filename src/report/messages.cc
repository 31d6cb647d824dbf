#include "report/messages.h"

#include "platform/failure_codes.h"

namespace konvtal {

const char* const kUsageLogLines[7] = {
    "Programmet kaldes med tre eller fire parametre:",
    "           KONVTAL <outputfil> <inputdata> <inputnavn> <overwrite>",
    "hvor:",
    "  <OUTPUTFIL> er navnet den resulterende AREMOS-kommando-fil",
    "  <INPUTDATA> er navnet p\xE5 en ASB-fil fra Statistikbanken",
    "  <INPUTNAVN> er navnet p\xE5 en fil, der indeholder par-vise serienavne",
    // One line, split in two pieces.
    ("  <OVERWRITE> angiver om outputfilen overskrives (1 = JA, alt andet = "
     "NEJ)"),
};
const char kUsageConsoleLine[] =
    "Programmet kaldes med tre eller fire parametre: KONVTAL outputfil "
    "inputdata inputnavnliste overwrite";

const char kCannotWrite[] = "Kunne ikke skrive: ";
const char kCannotRead[] = "Kunne ikke l\xE6se: ";
const char kCannotRename[] = "Kunne ikke omd\xF8" "be: ";

const char kCompletionStart[] = "KONVTAL f\xE6rdig med output skrevet til ";
const char kCompletionLog[] = ". Tjek evt. ";
const char kCompletionEnd[] = " for fejl.";

const char kMalformedLineNo[] = "Fejl i linje ";
const char kMalformedIn[] = " ved l\xE6sning af: ";
const char kMalformedText[] = "Indl\xE6st tekst: ";

const char kNotFoundLineNo[] = " ikke fundet (i linienummer: ";
const char kNotFoundEnd[] = ")";

const char kSummaryFrom[] = "**** Ovenst\xE5" "ende serier fra ";
const char kSummaryNotIn[] = " er ikke findet i navnefilen: ";
const char kSummaryAdvice[] =
    "Inds\xE6t serierne i navnefilen med tilh\xF8rende memoteknisk "
    "AREMOS-navn og k\xF8r KONVTAL.exe igen (eller ret i direkte i "
    "data-output-filen: ";
const char kSummaryEnd[] = ").";

const char kReportException[] = "Exception ";
const char kReportInModule[] = " in module ";
const char kReportAt[] = " at ";
const char kReportFirstLineEnd[] = ".\n";
const char kInOutErrorKind[] = "EInOutError";
const char kOutOfMemoryKind[] = "EOutOfMemory";
const char kOutOfMemoryMessage[] = "Out of memory";

Text FailureMessage(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "File access denied";
    case kReadBeyondEnd: return "Read beyond end of file";
    case kDiskWriteFull: return "Disk full";
    case kInvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + DecimalText(code);
  }
}

}  // namespace konvtal
