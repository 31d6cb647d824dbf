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
rem ends with exit status 0 when KONVTAL.exe ran to its end, and 1 when
rem KONVTAL.exe ended with any other status: 1 when it could not read or
rem write a file, or a negative one when Ctrl+C or a crash ended it.
rem
rem This file is plain ASCII.  cmd reads a batch file in the console's code
rem page, so a batch file that names files with ae, oe or aa letters (saved
rem in Windows-1252, "ANSI" in Notepad) must run "chcp 1252" before them.
setlocal

rem KONVTAL.exe beside this file, one folder up (as the zip has it), or on
rem the PATH.
set KONVTAL=KONVTAL.exe
if exist "%~dp0KONVTAL.exe" set KONVTAL=%~dp0KONVTAL.exe
if exist "%~dp0..\KONVTAL.exe" set KONVTAL=%~dp0..\KONVTAL.exe

rem The messages are Windows-1252 bytes: show them in that code page, and
rem give the console its own code page back at the end.
set KONVTAL_CP=0
for /f "tokens=2 delims=:." %%c in ('chcp') do set /a KONVTAL_CP=%%c 2>nul
chcp 1252 >nul 2>&1

rem A run with nothing to report leaves an earlier Fejl.lst alone: remove
rem it (a file, never a folder) so that a Fejl.lst afterwards is this run's.
if exist Fejl.lst if not exist Fejl.lst\ del Fejl.lst

"%KONVTAL%" ud.cmd data.asb navne.txt
rem Every status but 0 is a failure.  "if errorlevel 1" would hold for 1
rem and above only, not for the negative status of a run that Ctrl+C or a
rem crash ended (0xC000013A is -1073741510).
set KONVTAL_STATUS=%errorlevel%
if not "%KONVTAL_STATUS%"=="0" goto failed
if exist Fejl.lst (
  echo KONVTAL.exe reported this in Fejl.lst:
  type Fejl.lst
) else (
  echo KONVTAL.exe found a name for every code.
)
set STATUS=0
goto end

:failed
echo KONVTAL.exe failed with exit status %KONVTAL_STATUS%: see its report above, if it made one.
set STATUS=1

:end
if not "%KONVTAL_CP%"=="0" chcp %KONVTAL_CP% >nul 2>&1
endlocal & exit /b %STATUS%
