// options.h - options.txt, the viewer's only configuration.
#pragma once

class Application;

// Reads options.txt from the working directory over the defaults already in the record;
// an unreadable file leaves every default and says so in an "Error" box.
void readOptions(Application& app);
