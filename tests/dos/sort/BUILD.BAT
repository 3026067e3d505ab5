@echo off
set PATH=C:\BIN
set INCLUDE=C:\BIN\INC
set LIB=C:\BIN\LIB
set TMP=C:\
cl -AC -Os SORT.C > CL.OUT
