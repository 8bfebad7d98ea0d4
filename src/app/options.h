// options.h - options.txt, the viewer's only configuration.
#pragma once

class Application;

// Reads options.txt from the working directory over the defaults already in the record;
// a missing or unreadable file (or one that is not a regular file) leaves every default and
// says so in an "Error" box. A far plane not beyond the near plane, and a scan that stops at
// something other than a 32-bit whole number, keep their defaults and say so on standard
// error.
void readOptions(Application& app);
