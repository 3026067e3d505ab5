@echo off
set PATH=C:\BIN
set INCLUDE=C:\BIN\INC
set LIB=C:\BIN\LIB
set TMP=C:\
cl -c BAD.C > CL.OUT
if errorlevel 3 echo three > CODE.OUT
if not errorlevel 3 if errorlevel 2 echo two > CODE.OUT
if not errorlevel 2 echo less > CODE.OUT
nmake > NMAKE.OUT
if errorlevel 2 echo two >> CODE.OUT
if not errorlevel 2 echo less >> CODE.OUT
