// The Danish messages, in Windows-1252 bytes.  tests/e2e/messages.py holds
// the same bytes of its own, so a change here must be made there too.
#include "report/messages.h"

namespace konvtal {

const MessageTable kDanishMessages = {{
    {Message::kUsageLog,
     "Programmet kaldes med tre eller fire parametre:\r\n"
     "           KONVTAL <outputfil> <inputdata> <inputnavn> <overwrite>\r\n"
     "hvor:\r\n"
     "  <OUTPUTFIL> er navnet den resulterende AREMOS-kommando-fil\r\n"
     "  <INPUTDATA> er navnet p\xE5 en ASB-fil fra Statistikbanken\r\n"
     "  <INPUTNAVN> er navnet p\xE5 en fil, der indeholder par-vise "
     "serienavne\r\n"
     "  <OVERWRITE> angiver om outputfilen overskrives (1 = JA, alt andet = "
     "NEJ)\r\n"},
    {Message::kUsageConsole,
     "Programmet kaldes med tre eller fire parametre: KONVTAL outputfil "
     "inputdata inputnavnliste overwrite\r\n"},
    {Message::kCannotWrite, "Kunne ikke skrive: {1}\r\n"},
    {Message::kCannotRead, "Kunne ikke l\xE6se: {1}\r\n"},
    {Message::kCannotRename, "Kunne ikke omd\xF8" "be: {1}\r\n"},
    {Message::kCompletion,
     "KONVTAL f\xE6rdig med output skrevet til {1}. Tjek evt. {2} for "
     "fejl.\r\n"},
    {Message::kMalformedLine,
     "Fejl i linje {1} ved l\xE6sning af: {2}\r\n"
     "Indl\xE6st tekst: \r\n"
     "{3}\r\n"},
    {Message::kNotFound, "{1} ikke fundet (i linienummer: {2})\r\n"},
    {Message::kSummary,
     "\r\n"
     "**** Ovenst\xE5" "ende serier fra {1} er ikke findet i navnefilen: "
     "{2}\r\n"
     "Inds\xE6t serierne i navnefilen med tilh\xF8rende memoteknisk "
     "AREMOS-navn og k\xF8r KONVTAL.exe igen (eller ret i direkte i "
     "data-output-filen: {3}).\r\n"},
}};

}  // namespace konvtal
