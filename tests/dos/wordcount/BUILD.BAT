@echo off
set PATH=C:\BIN
set INCLUDE=C:\BIN\INC
set LIB=C:\BIN\LIB
set TMP=C:\
nmake > BUILD.OUT
