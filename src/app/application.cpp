// application.cpp - the record's single definition.
#include "app/application.h"

Application application;

const char* const applicationTitle = "Tarvok v0.1";
