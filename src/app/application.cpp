// application.cpp - the record's single definition.
#include "app/application.h"

#include "terrain/terrain.h"

Application application;
// Second, so that it is destroyed first.
Terrain terrain;

const char* const applicationTitle = "Tarvok v0.1";
