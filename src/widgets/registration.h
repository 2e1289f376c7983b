// Every class of the widget framework into the class registry. Start-up,
// the tools and the tests call it once before any widget file is read;
// classes already registered are left as they are, so a second call changes
// nothing and a call after MeClass::DestroyRegistry() registers them anew.
#pragma once

void me_RegisterClasses();
