// Every class that widget files may name: the framework's and the game's
// own. Start-up, the tools and the fuzz targets call it once before any
// widget file is read; like the framework's registration, a second call
// changes nothing.
#pragma once

void fe_RegisterClasses();
