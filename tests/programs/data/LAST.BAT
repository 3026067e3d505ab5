@ECHO OFF
ECHO chained to with %1>>LOG.TXT
