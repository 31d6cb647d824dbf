@echo off
rem Converts the example files with KONVTAL.exe and checks how the run ended.
rem
rem Run it from a Command Prompt in a folder of your own that holds copies
rem of data.asb and navne.txt from the examples folder, for instance
rem
rem     C:\KONVTAL\examples\konvtal-eksempel.bat
rem
rem It writes ud.cmd (an earlier ud.cmd is kept under a backup name) and,
rem when there is something to report, Fejl.lst, which it then shows.  It
rem ends with exit status 0 when KONVTAL.exe converted the whole data file,
rem and 1 when it did not: when Fejl.lst says that a file could not be
rem read, written or renamed ("Kunne ikke ...": nothing was converted) or
rem that a data line is malformed ("Fejl i linje ...": the output holds the
rem lines before it), both runs that KONVTAL.exe itself ends with exit
rem status 0, and when KONVTAL.exe ended with any other status than 0: 1
rem when it could not read or write a file, a negative one when Ctrl+C or
rem a crash ended it.
rem
rem To convert your own files, change the three names below.  Names with
rem blanks or & need nothing more.  cmd reads a batch file in the
rem console's code page, line by line as it runs it, so the lines that
rem name files with ae, oe or aa letters must be read in the code page the
rem file is saved in.  Notepad saves a batch file in UTF-8, code page
rem 65001, which the chcp line before the names sets; for a file saved as
rem "ANSI" (Windows-1252) make that line "chcp 1252 >nul 2>&1".
setlocal

rem KONVTAL.exe beside this file, one folder up (as the zip has it), or on
rem the PATH.  Every name is set and used in double quotes, so that a
rem folder name with blanks, & or parentheses is taken as it is.
set "KONVTAL=KONVTAL.exe"
if exist "%~dp0KONVTAL.exe" set "KONVTAL=%~dp0KONVTAL.exe"
if exist "%~dp0..\KONVTAL.exe" set "KONVTAL=%~dp0..\KONVTAL.exe"

rem The console's own code page, given back at the end.
set "KONVTAL_CP=0"
for /f "tokens=2 delims=:." %%c in ('chcp') do set /a KONVTAL_CP=%%c 2>nul

chcp 65001 >nul 2>&1
set "OUTPUTFIL=ud.cmd"
set "INPUTDATA=data.asb"
set "INPUTNAVN=navne.txt"
rem The messages are Windows-1252 bytes: they are shown in that code page.
chcp 1252 >nul 2>&1

rem A run with nothing to report leaves an earlier Fejl.lst alone: remove
rem it (a file, never a folder) so that a Fejl.lst afterwards is this run's.
if exist Fejl.lst if not exist Fejl.lst\ del Fejl.lst

"%KONVTAL%" "%OUTPUTFIL%" "%INPUTDATA%" "%INPUTNAVN%"
rem Every status but 0 is a failure.  "if errorlevel 1" would hold for 1
rem and above only, not for the negative status of a run that Ctrl+C or a
rem crash ended (0xC000013A is -1073741510).
set "KONVTAL_STATUS=%errorlevel%"
if not "%KONVTAL_STATUS%"=="0" goto failed
if not exist Fejl.lst goto converted

rem A file that could not be read, written or renamed is reported by the
rem one line of Fejl.lst, "Kunne ikke ..." (a code the name file lacks is
rem followed by the summary, whatever the code is); a malformed data line
rem by a line "Fejl i linje N ved ...".  The lines are looked at through
rem the variables of for, which cmd does not read as commands.
set "KONVTAL_LINES=0"
set "KONVTAL_CANNOT="
set "KONVTAL_MALFORMED="
for /f "usebackq tokens=1,2,3,5" %%a in ("Fejl.lst") do (
  set /a KONVTAL_LINES+=1
  if "%%a %%b"=="Kunne ikke" set "KONVTAL_CANNOT=1"
  if "%%a %%b %%c %%d"=="Fejl i linje ved" set "KONVTAL_MALFORMED=1"
)
echo KONVTAL.exe reported this in Fejl.lst:
type Fejl.lst
if defined KONVTAL_MALFORMED goto stopped
if defined KONVTAL_CANNOT if "%KONVTAL_LINES%"=="1" goto stopped
set "STATUS=0"
goto end

:converted
echo KONVTAL.exe found a name for every code.
set "STATUS=0"
goto end

:stopped
echo KONVTAL.exe did not convert the whole data file: see Fejl.lst above.
set "STATUS=1"
goto end

:failed
echo KONVTAL.exe failed with exit status %KONVTAL_STATUS%: see its report above, if it made one.
set "STATUS=1"

:end
if not "%KONVTAL_CP%"=="0" chcp %KONVTAL_CP% >nul 2>&1
endlocal & exit /b %STATUS%
